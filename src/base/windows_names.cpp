// SPDX-License-Identifier: Apache-2.0
#include "base/windows_names.h"

#include <array>

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_device(std::string_view part) {
    // Windows takes a device's name with any extension and with the blanks
    // before it ("nul .in"); dots and blanks that end a name go with them.
    part = part.substr(0, part.find('.'));
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> plain = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (std::string_view device : plain) {
        if (same_letters(part, device)) return true;
    }
    if (part.size() < 4 || !(same_letters(part.substr(0, 3), "com") || same_letters(part.substr(0, 3), "lpt"))) {
        return false;
    }
    const std::string_view number = part.substr(3);
    // 1 to 9, or ¹, ² or ³ in UTF-8.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The first character of `part` that Windows refuses in a name, or 0.
char refused_character(std::string_view part) {
    for (char c : part) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
            return c == 0 ? '\x01' : c;
        }
    }
    return 0;
}

bool is_drive(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

windows_name_check windows_name_fault_of(std::string_view path) {
    // \\?\ and \\.\ (either separator) begin a path that the system takes
    // as it is, or a device's; a drive may follow.
    if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
        is_separator(path[3])) {
        path.remove_prefix(4);
    }
    if (is_drive(path)) path.remove_prefix(2);
    while (!path.empty()) {
        std::size_t end = 0;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view part = path.substr(0, end);
        path.remove_prefix(end < path.size() ? end + 1 : end);
        if (part.empty() || part == "." || part == "..") continue;
        if (const char c = refused_character(part)) return {windows_name_fault::character, c};
        if (is_device(part)) return {windows_name_fault::device};
    }
    return {};
}
