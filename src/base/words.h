// SPDX-License-Identifier: Apache-2.0
// The small pieces of the program's messages: a name in quotes, a count
// with its noun, and text with its control bytes made blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `text` between single quotes: 'text'.
std::string quoted(std::string_view text);

// `n` and its noun: "1 rater", "3 raters", "0 raters" (an "s" unless `n`
// is 1).
std::string counted(std::int64_t n, std::string_view noun);

// `n` and `one` when it is 1, else `many`: "1 category", "2 categories".
std::string counted(std::int64_t n, std::string_view one, std::string_view many);

// True for a control byte: below 0x20 (CR, LF, Ctrl-Z, tab and the rest)
// and 0x7F.
constexpr bool is_control_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// `text` with every control byte as a blank, so that no text can end or
// break a line it is written into.
std::string without_controls(std::string_view text);
