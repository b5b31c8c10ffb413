// SPDX-License-Identifier: Apache-2.0
#include "datafile/text_input.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "base/platform_files.h"
#include "base/text_case.h"

namespace {

// Reads text a block at a time from a file, or from a copy in memory, and cuts it into lines,
// words and numbers. refill_input loads the next block and apply_text_rules filters it in place;
// the readers then take characters with peek_char and skip_char, while pos and end bound the bytes
// still unread. A '\0' is put after the loaded bytes, which is why a buffer has one byte more than
// capacity. The input owns its descriptor and closes it when it is destroyed.
constexpr std::size_t read_size = 1 << 15;

// Applies the text rules to the `n` bytes at `text`: the bytes from a
// Ctrl-Z on are cut off (and `exhausted` set), carriage returns dropped.
// Returns the bytes left.
std::size_t apply_text_rules(char* text, std::size_t n, bool& exhausted) {
    if (const void* z = std::memchr(text, 0x1A, n)) {
        n = static_cast<std::size_t>(static_cast<const char*>(z) - text);
        exhausted = true;
    }
    char* cr = static_cast<char*>(std::memchr(text, '\r', n));
    if (cr == nullptr) return n;
    // kept never runs ahead of p, so the bytes can be moved within the same buffer: "a\r\nb"
    // shrinks from 4 bytes to 3.
    char* kept = cr;
    for (const char* p = cr; p != text + n; ++p) {
        if (*p != '\r') *kept++ = *p;
    }
    return static_cast<std::size_t>(kept - text);
}

}  // namespace

// The source is left with fd -1, so its destructor does not close the file that now belongs here.
text_input::text_input(text_input&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      buffer(std::move(other.buffer)),
      capacity(std::exchange(other.capacity, 0)),
      pos(other.pos),
      end(other.end),
      exhausted(other.exhausted),
      at_end(other.at_end) {}

text_input& text_input::operator=(text_input&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed first; overwriting fd would leave it open.
        close_input(*this);
        fd = std::exchange(other.fd, -1);
        buffer = std::move(other.buffer);
        capacity = std::exchange(other.capacity, 0);
        pos = other.pos;
        end = other.end;
        exhausted = other.exhausted;
        at_end = other.at_end;
    }
    return *this;
}

text_input::~text_input() { close_input(*this); }

bool open_input(text_input& in, const char* path) {
    // Closing comes before opening, so a path that fails leaves the input closed, not on its old
    // file.
    close_input(in);
    int fd = open_for_reading(path);
    if (fd < 0) return false;
    in = text_input();
    in.fd = fd;
    in.buffer = std::make_unique_for_overwrite<char[]>(read_size + 1);
    in.capacity = read_size;
    in.buffer[0] = '\0';
    return true;
}

text_input memory_input(std::string_view text) {
    text_input in;
    in.buffer = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    in.capacity = text.size();
    if (!text.empty()) std::memcpy(in.buffer.get(), text.data(), text.size());
    in.end = apply_text_rules(in.buffer.get(), text.size(), in.exhausted);
    in.buffer[in.end] = '\0';
    // Nothing is left to fetch: refill_input then returns false instead of looking for a file.
    in.exhausted = true;
    return in;
}


void close_input(text_input& in) {
    if (in.fd >= 0) close_file(in.fd);
    in.fd = -1;
    // Keeps refill_input from reading into the buffer released below.
    in.exhausted = true;
    in.pos = in.end = 0;
    in.buffer.reset();
    in.capacity = 0;
}

bool refill_input(text_input& in) {
    in.pos = in.end = 0;
    if (in.buffer) in.buffer[0] = '\0';
    // A block of nothing but carriage returns shrinks to 0 bytes, which is not the end of the
    // file, so the next one is read.
    while (!in.exhausted && in.fd >= 0) {
        std::ptrdiff_t n = read_bytes(in.fd, in.buffer.get(), in.capacity);
        if (n > 0) {
            in.end = apply_text_rules(in.buffer.get(), static_cast<std::size_t>(n), in.exhausted);
            in.buffer[in.end] = '\0';
            if (in.end > 0) return true;
        } else {
            in.exhausted = true;  // the end of the file, or a read error
        }
    }
    return false;
}

byte_order_mark take_byte_order_mark(text_input& in) {
    if (in.pos == in.end && !refill_input(in)) return byte_order_mark::none;
    const std::string_view start(in.buffer.get() + in.pos, in.end - in.pos);
    if (start.starts_with("\xEF\xBB\xBF")) {
        in.pos += 3;
        return byte_order_mark::utf8;
    }
    using namespace std::string_view_literals;
    // The UTF-32 test comes first because FF FE 00 00 also starts with the UTF-16 mark FF FE. The
    // sv suffix keeps the zero bytes, at which a plain string would end.
    if (start.starts_with("\xFF\xFE\0\0"sv) || start.starts_with("\0\0\xFE\xFF"sv)) return byte_order_mark::utf32;
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return byte_order_mark::utf16;
    return byte_order_mark::none;
}

void skip_white(text_input& in) {
    while (is_white(peek_char(in))) skip_char(in);
}

bool read_line_with_prefix(text_input& in, std::string_view upper_prefix, std::string& line,
                           std::string* as_read) {
    line.clear();
    int c;
    // The start of the line decides whether it is kept.
    while (line.size() < upper_prefix.size()) {
        c = peek_char(in);
        if (c == end_of_file) return false;
        skip_char(in);
        line.push_back(static_cast<char>(c));
        if (c == '\n') return false;
    }
    if (as_read != nullptr) *as_read = line;
    upcase_line(line);
    bool matches = line == upper_prefix;
    // The rest of a line that does not match is read too, so the next call begins at a line start.
    while ((c = peek_char(in)) != end_of_file) {
        skip_char(in);
        if (matches) line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    // as_read has the start in its own case already; the rest is added before upcase_line changes
    // it. For "Title x" and the prefix TITLE, " x" is appended to "Title".
    if (matches && as_read != nullptr) as_read->append(line, upper_prefix.size());
    if (matches) upcase_line(line);
    return matches;
}

bool read_word(text_input& in, std::string& word) {
    word.clear();
    skip_white(in);
    int c;
    while ((c = peek_char(in)) != end_of_file && !is_white(c)) {
        skip_char(in);
        word.push_back(static_cast<char>(c));
    }
    return !word.empty();
}

bool next_word_is_a_count(text_input& in) {
    skip_white(in);
    long value = 0;
    int digits = 0;
    int c;
    while ((c = peek_char(in)) != end_of_file && is_digit(c)) {
        skip_char(in);
        value = value * 10 + (c - '0');
        // Five digits are enough for 32767; a sixth ends the look, so value cannot overflow.
        if (++digits > 5) return false;
    }
    return digits > 0 && value <= 32767 && (c == end_of_file || is_white(c));
}

void read_number_token(text_input& in, number_token& token) {
    token.in_range = false;
    token.value = 0;
    token.text.clear();
    skip_white(in);
    int c = peek_char(in);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        skip_char(in);
        c = peek_char(in);
    }
    // A sign with nothing after it counts as missing too.
    if (c == end_of_file) {
        token.kind = number_token::missing;
        return;
    }
    if (!is_digit(c)) {
        token.kind = number_token::not_a_number;
        return;
    }
    token.kind = number_token::number;
    // Up to 32768 the value is kept; beyond it only its digits.
    long magnitude = 0;
    bool too_large = false;
    do {
        skip_char(in);
        if (too_large) {
            token.text.push_back(static_cast<char>(c));
        } else {
            magnitude = magnitude * 10 + (c - '0');
            // Past 32768 the digits go to text, so magnitude stays below 327690: "-327691" gives
            // "-32769" and then "1".
            too_large = magnitude > 32768;
            if (too_large) {
                if (negative) token.text.push_back('-');
                char digits[16];
                auto result = std::to_chars(digits, digits + sizeof digits, magnitude);
                token.text.append(digits, result.ptr);
            }
        }
        c = peek_char(in);
    } while (is_digit(c));
    if (!too_large) {
        long value = negative ? -magnitude : magnitude;
        // -32768 fits and 32768 does not; magnitude is at most 32768 here, so the lower end needs
        // no test.
        if (value <= 32767) {
            token.in_range = true;
            token.value = static_cast<std::int16_t>(value);
            return;
        }
        token.text = "32768";  // the one value above the range not yet spelt out
    }
}
