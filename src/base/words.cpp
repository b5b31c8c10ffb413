// SPDX-License-Identifier: Apache-2.0
#include "base/words.h"

// Builds short message pieces as new strings, leaving the caller's text untouched.
std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string counted(std::int64_t n, std::string_view noun) {
    std::string text = std::to_string(n) + " " + std::string(noun);
    // Every count but 1 takes the "s", 0 and negative numbers included.
    if (n != 1) text += "s";
    return text;
}

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string without_controls(std::string_view text) {
    std::string clean(text);
    for (char& c : clean) {
        // One blank per byte, so the length stays the same.
        if (is_control_byte(c)) c = ' ';
    }
    return clean;
}
