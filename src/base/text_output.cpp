// SPDX-License-Identifier: Apache-2.0
#include "base/text_output.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "base/platform_files.h"

namespace {

// The buffer of a file output; it is written out when full.
constexpr std::size_t file_buffer_size = 1 << 16;

}  // namespace

// Leaves `other` with descriptor -1 and no bytes, so that its destructor neither closes the file
// nor writes the text a second time. A memory output that was moved from keeps in_memory and can
// start a new buffer.
text_output::text_output(text_output&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      owns_fd(other.owns_fd),
      in_memory(other.in_memory),
      write_failed(other.write_failed),
      data(std::move(other.data)),
      size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)) {}

text_output& text_output::operator=(text_output&& other) noexcept {
    if (this != &other) {
        // The pending bytes go to the old file before its descriptor is replaced; the text of a
        // memory output is dropped. On self-assignment this would close the very file to be kept,
        // hence the check.
        close_output(*this);
        fd = std::exchange(other.fd, -1);
        owns_fd = other.owns_fd;
        in_memory = other.in_memory;
        write_failed = other.write_failed;
        data = std::move(other.data);
        size = std::exchange(other.size, 0);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

text_output::~text_output() { close_output(*this); }

void attach_output(text_output& out, int fd, bool owns) {
    // May set write_failed for the old file, which is cleared below: a caller who needs that
    // result closes the output and reads it first. The buffer itself is kept for reuse.
    close_output(out);
    out.fd = fd;
    out.owns_fd = owns;
    out.in_memory = false;
    out.write_failed = false;
    out.size = 0;
}

text_output memory_output() {
    text_output out;
    out.in_memory = true;
    return out;
}

bool is_open(const text_output& out) { return out.fd >= 0 || out.in_memory; }

std::string_view pending_text(const text_output& out) { return {out.data.get(), out.size}; }

void flush_output(text_output& out) {
    if (out.in_memory) return;
    const char* next = out.data.get();
    std::size_t left = out.size;
    // write_bytes may take only part of the bytes, so the loop goes on with the rest. Once
    // write_failed is set, later flushes write nothing.
    while (out.fd >= 0 && left > 0 && !out.write_failed) {
        std::ptrdiff_t n = write_bytes(out.fd, next, left);
        if (n <= 0) {
            out.write_failed = true;  // an error, or a device that takes nothing
        } else {
            next += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // Also after a failure: the unwritten rest is dropped, so the buffer stays usable and callers
    // may go on putting text.
    out.size = 0;
}

void close_output(text_output& out) {
    // Makes a second close do nothing, and leaves a memory output open with its text.
    if (out.fd < 0) return;
    flush_output(out);
    if (out.owns_fd && !close_file(out.fd)) out.write_failed = true;
    out.fd = -1;
}

char* make_output_room(text_output& out, std::size_t n) {
    // After this a file output has size 0, so its whole capacity counts as room below.
    if (!out.in_memory && out.size > 0) flush_output(out);
    if (out.capacity - out.size < n) {
        // Doubling keeps the copying of a growing memory output low: 100 bytes held and 50 more
        // wanted give a capacity of 300.
        std::size_t wanted = out.in_memory ? 2 * (out.size + n) : file_buffer_size;
        // A single piece larger than the file buffer, say 100000 bytes, gets a buffer of its own
        // size.
        if (wanted < out.size + n) wanted = out.size + n;
        auto grown = std::make_unique_for_overwrite<char[]>(wanted);
        if (out.size > 0) std::memcpy(grown.get(), out.data.get(), out.size);
        out.data = std::move(grown);
        out.capacity = wanted;
    }
    return out.data.get() + out.size;
}

void put_raw(text_output& out, std::string_view text) {
    char* room = output_room(out, text.size());
    // An output without a buffer gives a null pointer for 0 bytes, which memcpy must not be
    // handed.
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    out.size += text.size();
}

void put_text(text_output& out, std::string_view text) {
    for (;;) {
        std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            put_raw(out, text);
            return;
        }
        put_raw(out, text.substr(0, nl));
        put_line_end(out);
        text.remove_prefix(nl + 1);
    }
}

void put_padded(text_output& out, std::string_view text, int width) {
    const std::size_t length = text.size();
    const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
    // Longer text is never cut, and a width of 0 or less adds no blanks.
    const std::size_t field = wanted > length ? wanted : length;
    char* room = output_room(out, field);
    if (length > 0) std::memcpy(room, text.data(), length);
    if (field > length) std::memset(room + length, ' ', field - length);
    out.size += field;
}

void put_int(text_output& out, long long value, int width) {
    constexpr int blanks = 16;
    const std::size_t pad = width > blanks ? static_cast<std::size_t>(width) : blanks;
    // Room for the 24 characters offered to to_chars and for the blanks, though fewer bytes may
    // count in the end.
    char* room = output_room(out, 24 + pad);
    // Blanks first: the digits overwrite the start of them.
    std::memcpy(room, "                ", blanks);
    const std::size_t length = static_cast<std::size_t>(std::to_chars(room, room + 24, value).ptr - room);
    if (length >= static_cast<std::size_t>(width)) {
        out.size += length;
    } else {
        // The 16 blanks already cover smaller widths: 42 with width 6 needs no more filling, and
        // only 6 bytes are added to size. Those beyond are overwritten by the next text.
        if (width > blanks) std::memset(room + length, ' ', static_cast<std::size_t>(width) - length);
        out.size += static_cast<std::size_t>(width);
    }
}

namespace {

// `value` with three decimals into `digits`; gives how many characters
// (a finite double has at most 309 digits before the point).
std::size_t fixed3_digits(double value, char (&digits)[400]) {
    // Sign, 309 digits, point and three decimals make 314 characters, so the buffer suffices and
    // the error code needs no check.
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    return static_cast<std::size_t>(result.ptr - digits);
}

}  // namespace

std::string fixed3_text(double value) {
    char digits[400];
    return std::string(digits, fixed3_digits(value, digits));
}

void put_fixed3(text_output& out, double value, int width) {
    // Without a string: the report writes many of these.
    char digits[400];
    put_padded(out, std::string_view(digits, fixed3_digits(value, digits)), width);
}

void put_general3(text_output& out, double value, int width) {
    char digits[64];
    // 1234567 comes out as "1.23e+06" and is stored as "1.23E+06"; to_chars has no upper-case
    // form.
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 3);
    std::size_t length = static_cast<std::size_t>(result.ptr - digits);
    for (std::size_t i = 0; i < length; ++i) {
        if (digits[i] == 'e') digits[i] = 'E';
    }
    put_padded(out, std::string_view(digits, length), width);
}
