// SPDX-License-Identifier: Apache-2.0
// A small writer of one JSON document into a string: objects, arrays,
// strings, numbers, booleans and null, with the commas between them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct json_writer {
    std::string text;
    std::vector<bool> has_items;  // per open object or array: something was written into it
    bool after_key = false;       // the next value belongs to the key just written
};

void open_object(json_writer& w);
void close_object(json_writer& w);
void open_array(json_writer& w);
void close_array(json_writer& w);
// The name of the next member of the object being written.
void put_key(json_writer& w, std::string_view key);

// A string of any bytes: quotes, backslashes and control characters are
// escaped, and every byte that is not part of valid UTF-8 becomes U+FFFD.
void put_string(json_writer& w, std::string_view bytes);
// The shortest decimal that reads back as the float `value` itself.
void put_float(json_writer& w, float value);
// The shortest decimal that reads back as the double `value`.
void put_shortest(json_writer& w, double value);
// `value` with 10 significant digits.
void put_double10(json_writer& w, double value);
void put_integer(json_writer& w, long long value);
void put_unsigned(json_writer& w, unsigned long long value);
void put_bool(json_writer& w, bool value);
void put_null(json_writer& w);

// `bytes` as a JSON string, quotes included (put_string's rules).
std::string json_string(std::string_view bytes);
