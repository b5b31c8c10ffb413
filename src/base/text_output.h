// SPDX-License-Identifier: Apache-2.0
// Buffered text output to a file descriptor or to memory.
//
// Every "\n" handed to put_text is stored as CR LF, the line end of the
// report file and of the console. Numbers are formatted by the put_*
// functions with the same bytes as the printf conversions they name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

struct text_output {
    int fd = -1;                    // the file, or -1 when closed
    bool owns_fd = false;           // close `fd` when the output is closed
    bool in_memory = false;         // keep everything in the buffer (tests)
    bool write_failed = false;      // a write or the close failed
    std::unique_ptr<char[]> data;   // bytes not yet written
    std::size_t size = 0;           // bytes held in `data`
    std::size_t capacity = 0;       // room in `data`

    text_output() = default;
    text_output(const text_output&) = delete;
    text_output& operator=(const text_output&) = delete;
    text_output(text_output&& other) noexcept;
    text_output& operator=(text_output&& other) noexcept;
    ~text_output();  // flushes and closes, ignoring failures
};

// Takes over an open descriptor for writing (`owns`: close it at the end).
void attach_output(text_output& out, int fd, bool owns);
// An output that keeps everything in memory; see pending_text.
text_output memory_output();
// True while the output can still take text.
bool is_open(const text_output& out);
// The bytes not yet written: for a memory output, everything written.
std::string_view pending_text(const text_output& out);

// Writes the pending bytes out; a failure sets write_failed.
void flush_output(text_output& out);
// Flushes and closes; a failure sets write_failed. Closing twice is harmless.
void close_output(text_output& out);

// Room for n more bytes at the end of the buffer, flushing or growing it
// first; the caller writes them and adds what it wrote to `size`.
char* make_output_room(text_output& out, std::size_t n);
inline char* output_room(text_output& out, std::size_t n) {
    return out.capacity - out.size >= n ? out.data.get() + out.size : make_output_room(out, n);
}

// Text with every "\n" stored as CR LF.
void put_text(text_output& out, std::string_view text);
// Bytes stored as they are: a "\n" among them stays a lone LF.
void put_raw(text_output& out, std::string_view text);
// "%-*s": `text` (without "\n") left-justified in at least `width` characters.
void put_padded(text_output& out, std::string_view text, int width);
// "%-*lld": the integer left-justified in at least `width` characters (64
// bits on every platform: a long has 32 on Windows).
void put_int(text_output& out, long long value, int width = 0);
// put_int for a number of 0 to 9999 and a width of at most 8.
inline void put_small_int(text_output& out, int value, int width) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* room = output_room(out, 8);
    std::memcpy(room, "        ", 8);  // the digits overwrite the start
    std::size_t length;
    if (value < 10) {
        room[0] = static_cast<char>('0' + value);
        length = 1;
    } else if (value < 100) {
        std::memcpy(room, pairs + 2 * value, 2);
        length = 2;
    } else if (value < 1000) {
        room[0] = static_cast<char>('0' + value / 100);
        std::memcpy(room + 1, pairs + 2 * (value % 100), 2);
        length = 3;
    } else {
        std::memcpy(room, pairs + 2 * (value / 100), 2);
        std::memcpy(room + 2, pairs + 2 * (value % 100), 2);
        length = 4;
    }
    out.size += length > static_cast<std::size_t>(width) ? length : static_cast<std::size_t>(width);
}
// A line end: CR LF.
inline void put_line_end(text_output& out) {
    std::memcpy(output_room(out, 2), "\r\n", 2);
    out.size += 2;
}
// "%.3f": fixed notation with three decimals.
std::string fixed3_text(double value);
// "%-*.3f": the same padded to `width`.
void put_fixed3(text_output& out, double value, int width = 0);
// "%-*.3G": three significant digits, upper-case exponent.
void put_general3(text_output& out, double value, int width = 0);
