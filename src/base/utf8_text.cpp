// SPDX-License-Identifier: Apache-2.0
#include "base/utf8_text.h"

#include <cstdint>

// The length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_length(std::string_view s) {
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    std::uint32_t code;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    return length;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = utf8_length(s.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::size_t utf8_characters(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

namespace {

// The length of the UTF-8 sequence at the start of `rest` (valid UTF-8)
// when it is a character that reorders or breaks the text around it on a
// terminal: a C1 control (U+0080 to U+009F), a bidirectional control
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) or the line
// or paragraph separator (U+2028, U+2029); 0 otherwise.
std::size_t hidden_character(std::string_view rest) {
    const auto byte = [&rest](std::size_t i) { return i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0u; };
    if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
    if (byte(0) == 0xD8 && byte(1) == 0x9C) return 2;
    if (byte(0) != 0xE2) return 0;
    const unsigned second = byte(1);
    const unsigned third = byte(2);
    const bool shown = (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE))) ||
                       (second == 0x81 && third >= 0xA6 && third <= 0xA9);
    return shown ? 3 : 0;
}

}  // namespace

std::string console_safe(std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    const bool utf8 = is_valid_utf8(text);
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // In text that is not UTF-8 the bytes 80 to 9F are what a terminal
        // may take as C1 controls.
        const std::size_t hidden = utf8 ? hidden_character(text.substr(i)) : 0;
        const bool control = byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte <= 0x9F);
        if (hidden > 0 || control) {
            const std::size_t count = hidden > 0 ? hidden : 1;
            for (std::size_t k = 0; k < count; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                safe += "\\x";
                safe += hex[b >> 4];
                safe += hex[b & 0xF];
            }
            i += count - 1;
        } else {
            safe += text[i];
        }
    }
    return safe;
}
