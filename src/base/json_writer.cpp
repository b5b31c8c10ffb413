// SPDX-License-Identifier: Apache-2.0
#include "base/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/utf8_text.h"

namespace {

// The comma before a value or a key, unless it is the first of its container.
void start_item(json_writer& w) {
    // A value after its key takes no comma: put_key came through here first and wrote any comma
    // due before the key. Clearing the flag makes the value after this one count as a new item
    // again.
    if (w.after_key) {
        w.after_key = false;
        return;
    }
    // The stack is empty at the top level, where back() would be undefined and no comma is due. In
    // [1,2] the 1 finds false and sets it to true, then the 2 finds true and writes the comma.
    if (!w.has_items.empty()) {
        if (w.has_items.back()) w.text.push_back(',');
        w.has_items.back() = true;
    }
}


bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void append_escaped(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    // A short string of printable ASCII (most keys) goes over in one piece.
    char quoted[64];
    // The 2 is for the quotes, so strings of up to 62 bytes can take this path.
    if (s.size() + 2 <= sizeof quoted &&
        std::all_of(s.begin(), s.end(), [](char c) { return is_plain(static_cast<unsigned char>(c)); })) {
        quoted[0] = '"';
        std::memcpy(quoted + 1, s.data(), s.size());
        quoted[s.size() + 1] = '"';
        out.append(quoted, s.size() + 2);
        return;
    }
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        // A run of printable ASCII goes over as it is.
        std::size_t plain = i;
        while (plain < s.size() && is_plain(static_cast<unsigned char>(s[plain]))) ++plain;
        if (plain > i) {
            out.append(s.substr(i, plain - i));
            i = plain;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Only a quote, a backslash, a control character or a byte from 0x80 up gets here. Each
        // continue goes on with the while loop.
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
            ++i;
            continue;
        }
        // A bad byte moves the loop on by one only, so valid text right after it is kept.
        const std::size_t length = utf8_length(s.substr(i));
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for one byte that is not valid UTF-8
            ++i;
        } else {
            out.append(s.substr(i, length));
            i += length;
        }
    }
    out.push_back('"');
}

// With no Format arguments to_chars picks the shortest form that reads back exactly; put_double10
// passes a format and a precision instead.
template <typename... Format>
void append_number(json_writer& w, auto value, Format... format) {
    start_item(w);
    if (!std::isfinite(static_cast<double>(value))) {
        w.text += "null";  // JSON has no infinities and no NaN
        return;
    }
    // The longest shortest-form double takes 24 characters, so 64 are enough. to_chars writes no
    // terminator, hence the length from result.ptr.
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value, format...);
    w.text.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace

void open_object(json_writer& w) {
    // This must come before the push: it marks the enclosing container as having an item, while
    // the new level starts with none.
    start_item(w);
    w.text.push_back('{');
    w.has_items.push_back(false);
}

void close_object(json_writer& w) {
    w.text.push_back('}');
    w.has_items.pop_back();
}

void open_array(json_writer& w) {
    start_item(w);
    w.text.push_back('[');
    w.has_items.push_back(false);
}

void close_array(json_writer& w) {
    w.text.push_back(']');
    w.has_items.pop_back();
}

void put_key(json_writer& w, std::string_view key) {
    start_item(w);
    append_escaped(w.text, key);
    w.text.push_back(':');
    // Set last, because start_item above would clear it.
    w.after_key = true;
}

void put_string(json_writer& w, std::string_view bytes) {
    start_item(w);
    append_escaped(w.text, bytes);
}

void put_float(json_writer& w, float value) { append_number(w, value); }
void put_shortest(json_writer& w, double value) { append_number(w, value); }
// As with %.10g, trailing zeros are dropped: 0.5 stays 0.5, and a third becomes 0.3333333333.
void put_double10(json_writer& w, double value) { append_number(w, value, std::chars_format::general, 10); }
void put_integer(json_writer& w, long long value) { append_number(w, value); }
void put_unsigned(json_writer& w, unsigned long long value) { append_number(w, value); }

void put_bool(json_writer& w, bool value) {
    start_item(w);
    w.text += value ? "true" : "false";
}

void put_null(json_writer& w) {
    start_item(w);
    w.text += "null";
}

std::string json_string(std::string_view bytes) {
    std::string out;
    append_escaped(out, bytes);
    return out;
}
