// SPDX-License-Identifier: Apache-2.0
#include "run/report_name.h"

std::string derive_report_name(std::string_view argument) {
    std::string name(argument.substr(0, argument.find('.')));
    name += ".out";
    return name;
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string derive_name_beside(std::string_view path, std::string_view extension) {
    const std::size_t file_start = path.size() - file_name_of(path).size();
    const std::size_t dot = path.find('.', file_start);
    std::string name(path.substr(0, dot));
    name += extension;
    return name;
}
