// Buffered text output to a file descriptor or to memory.
//
// Every "\n" handed to put_text is stored as CR LF, the line end of the
// report file and of the console. Numbers are formatted by the put_*
// functions with the same bytes as the printf conversions they name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct text_output {
    int fd = -1;                // the file, or -1 when closed
    bool owns_fd = false;       // close `fd` when the output is closed
    bool in_memory = false;     // keep everything in `pending` (tests)
    bool write_failed = false;  // a write or the close failed
    std::string pending;        // bytes not yet written

    text_output() = default;
    text_output(const text_output&) = delete;
    text_output& operator=(const text_output&) = delete;
    text_output(text_output&& other) noexcept;
    text_output& operator=(text_output&& other) noexcept;
    ~text_output();  // flushes and closes, ignoring failures
};

// Takes over an open descriptor for writing (`owns`: close it at the end).
void attach_output(text_output& out, int fd, bool owns);
// An output that keeps everything in `out.pending`.
text_output memory_output();
// True while the output can still take text.
bool is_open(const text_output& out);

// Writes the pending bytes out; a failure sets write_failed.
void flush_output(text_output& out);
// Flushes and closes; a failure sets write_failed. Closing twice is harmless.
void close_output(text_output& out);

// Text with every "\n" stored as CR LF.
void put_text(text_output& out, std::string_view text);
// Text stored as it is; it must hold no "\n".
void put_raw(text_output& out, std::string_view text);
// "%-*d": the integer left-justified in at least `width` characters.
void put_int(text_output& out, long value, int width = 0);
// "%-*.3f": fixed notation with three decimals.
void put_fixed3(text_output& out, double value, int width = 0);
// "%-*.3G": three significant digits, upper-case exponent.
void put_general3(text_output& out, double value, int width = 0);
