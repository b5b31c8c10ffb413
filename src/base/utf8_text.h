// SPDX-License-Identifier: Apache-2.0
// UTF-8 text: its sequences, and text made safe to show on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence at the start of `s` (not empty), or 0.
std::size_t utf8_length(std::string_view s);

// True when the whole of `s` is valid UTF-8.
bool is_valid_utf8(std::string_view s);

// The characters of valid UTF-8 text: its bytes that do not continue a sequence.
std::size_t utf8_characters(std::string_view text);

// `text` for a message on the console: every control byte (below 0x20 and
// 0x7F), and the C1 controls (U+0080 to U+009F in text that is valid UTF-8;
// in other text every byte 0x80 to 0x9F), shown as \xHH with upper-case
// hex digits, so that no table or path can drive the terminal. In valid
// UTF-8 the bidirectional controls (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) and the line and paragraph separators (U+2028,
// U+2029) are shown the same way, each of their bytes as \xHH, so that no
// name can reorder or split a message. Everything else is kept as it is.
std::string console_safe(std::string_view text);
