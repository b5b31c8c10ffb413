// SPDX-License-Identifier: Apache-2.0
// Reading the data file: buffered, with the text rules of the data file.
// Every carriage return is dropped, and a Ctrl-Z byte (0x1A) ends the file.
// The end of the file counts as reached as soon as a read has asked for a
// character beyond the last one, and it stays reached.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct text_input {
    int fd = -1;                      // the file, or -1 (closed, or reading from memory)
    std::unique_ptr<char[]> buffer;   // the text read, carriage returns already dropped,
                                      // followed by a 0 byte that stops the scans
    std::size_t capacity = 0;         // room in `buffer`, the 0 byte not counted
    std::size_t pos = 0;              // next byte of `buffer`
    std::size_t end = 0;              // bytes in `buffer`
    bool exhausted = false;           // no byte will come any more
    bool at_end = false;              // a read asked for a character beyond the last

    text_input() = default;
    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;
    text_input(text_input&& other) noexcept;
    text_input& operator=(text_input&& other) noexcept;
    ~text_input();
};

// Opens `path` for reading; false when it cannot be opened or is a directory.
bool open_input(text_input& in, const char* path);
// Reads `text` as if it were the whole file (tests).
text_input memory_input(std::string_view text);
void close_input(text_input& in);

// The byte-order mark a data file may start with.
enum class byte_order_mark { none, utf8, utf16, utf32 };

// Looks at the first bytes of a file just opened: a UTF-8 byte-order mark
// (EF BB BF) is taken, so reading goes on after it; a UTF-32 one (FF FE 00
// 00 or 00 00 FE FF) and a UTF-16 one (FF FE or FE FF) are only reported.
byte_order_mark take_byte_order_mark(text_input& in);

// Fills the buffer with the next bytes of the file, carriage returns dropped
// and a Ctrl-Z taken as the end; false when no byte is left.
bool refill_input(text_input& in);

inline constexpr int end_of_file = -1;

// The next character (0 to 255) without taking it, or end_of_file, which
// marks the end as reached.
inline int peek_char(text_input& in) {
    if (in.pos == in.end && !refill_input(in)) {
        in.at_end = true;
        return end_of_file;
    }
    return static_cast<unsigned char>(in.buffer[in.pos]);
}

// Takes the character that peek_char has just shown.
inline void skip_char(text_input& in) { ++in.pos; }

// Space, tab, line feed, vertical tab and form feed.
constexpr bool is_white(int c) { return c == ' ' || (c >= '\t' && c <= '\f'); }

// is_white for every byte value.
inline constexpr auto white_bytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = is_white(c);
    return table;
}();

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Skips white space, line ends included.
void skip_white(text_input& in);

// Reads the next line whole, up to and including its line end (or up to the
// end of the file). Returns true when its first prefix.size() characters,
// upper-cased, are `upper_prefix`; `line` then holds the whole line
// upper-cased, with its "\n" when it has one. Otherwise `line` is left
// undefined. Callers test `at_end` for a line that ran into the end. When
// `as_read` is given, a matching line is also left there as it was read.
bool read_line_with_prefix(text_input& in, std::string_view upper_prefix, std::string& line,
                           std::string* as_read = nullptr);

// Skips white space and reads the next white-space-delimited word, whole.
// False when the file ends before a word begins.
bool read_word(text_input& in, std::string& word);

// Skips white space and tells whether the next word is a whole number from
// 0 to 32767 (decimal digits alone). At most a few characters of the word
// are taken, never a whole long word.
bool next_word_is_a_count(text_input& in);

// A number of the data file: an optional sign and decimal digits.
struct number_token {
    enum kind_t { number, missing, not_a_number };
    kind_t kind = missing;
    bool in_range = false;   // it fits 16 bits signed
    std::int16_t value = 0;  // the number, when in range
    std::string text;        // its exact decimal form, when out of range
};

// Skips white space and reads a number, which ends before the first
// character that is not a digit (left for the next read). `missing`: the
// file ended first (only white space, or a sign, was left); `not_a_number`:
// something else stands there (nothing of it is taken but a sign).
void read_number_token(text_input& in, number_token& token);

// The common case of read_number_token, inline: skips white space and reads
// a number of up to four digits without a sign that ends inside the buffer.
// False, with only the white space taken, for anything else.
inline bool read_plain_number(text_input& in, int& value) {
    // The 0 byte after the buffer's text ends both scans.
    const char* const start = in.buffer.get();
    const char* p = start + in.pos;
    while (white_bytes[static_cast<unsigned char>(*p)]) ++p;
    const char* const digits = p;
    if (!is_digit(static_cast<unsigned char>(*p))) {
        in.pos = static_cast<std::size_t>(p - start);
        return false;
    }
    int v = *p++ - '0';
    while (is_digit(static_cast<unsigned char>(*p)) && p - digits < 4) v = v * 10 + (*p++ - '0');
    if (p == start + in.end || is_digit(static_cast<unsigned char>(*p))) {
        in.pos = static_cast<std::size_t>(digits - start);
        return false;
    }
    in.pos = static_cast<std::size_t>(p - start);
    value = v;
    return true;
}
