// SPDX-License-Identifier: Apache-2.0
#include "run/utf8_text.h"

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

std::string console_safe(std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    const bool utf8 = is_valid_utf8(text);
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // In UTF-8 a C1 control is the pair C2 80 to C2 9F; elsewhere the
        // bytes 80 to 9F are what a terminal may take as C1 controls.
        const bool c1_pair = utf8 && byte == 0xC2 && i + 1 < text.size() &&
                             static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        const bool control = byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte <= 0x9F);
        if (c1_pair || control) {
            const std::size_t count = c1_pair ? 2 : 1;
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
