// SPDX-License-Identifier: Apache-2.0
#include "base/report_name.h"

// Builds output names by cutting a path at a dot and adding an ending; one form searches the whole
// text, the other only the part file_name_of finds.
std::string derive_report_name(std::string_view argument) {
    std::string name(argument.substr(0, argument.find('.')));
    name += ".out";
    return name;
}

std::string_view file_name_of(std::string_view path, path_rule rule) {
    std::size_t start = 0;
    if (rule == path_rule::windows) {
        const bool drive = path.size() >= 2 && path[1] == ':' &&
                           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
        // "C:data.in" has no separator, so its name starts at 2.
        if (drive) start = 2;
    }
    const std::size_t separator = rule == path_rule::windows ? path.find_last_of("/\\") : path.rfind('/');
    if (separator != std::string_view::npos && separator + 1 > start) start = separator + 1;
    return path.substr(start);
}

std::string derive_name_beside(std::string_view path, std::string_view extension, path_rule rule) {
    const std::size_t file_start = path.size() - file_name_of(path, rule).size();
    // For "runs.v2/table.csv" file_start is 8 and dot 13, leaving "runs.v2/table"; without a dot,
    // npos keeps the whole path.
    const std::size_t dot = path.find('.', file_start);
    std::string name(path.substr(0, dot));
    name += extension;
    return name;
}
