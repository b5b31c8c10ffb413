#include "run/text_output.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

namespace {

// Pending bytes are written out once they reach this size.
constexpr std::size_t flush_threshold = 1 << 16;

void pad_to(text_output& out, std::size_t written, int width) {
    if (written < static_cast<std::size_t>(width)) {
        out.pending.append(static_cast<std::size_t>(width) - written, ' ');
    }
}

void maybe_flush(text_output& out) {
    if (out.pending.size() >= flush_threshold) flush_output(out);
}

}  // namespace

text_output::text_output(text_output&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      owns_fd(other.owns_fd),
      in_memory(other.in_memory),
      write_failed(other.write_failed),
      pending(std::move(other.pending)) {}

text_output& text_output::operator=(text_output&& other) noexcept {
    if (this != &other) {
        close_output(*this);
        fd = std::exchange(other.fd, -1);
        owns_fd = other.owns_fd;
        in_memory = other.in_memory;
        write_failed = other.write_failed;
        pending = std::move(other.pending);
    }
    return *this;
}

text_output::~text_output() { close_output(*this); }

void attach_output(text_output& out, int fd, bool owns) {
    close_output(out);
    out.fd = fd;
    out.owns_fd = owns;
    out.in_memory = false;
    out.write_failed = false;
    out.pending.clear();
    out.pending.reserve(flush_threshold + 512);
}

text_output memory_output() {
    text_output out;
    out.in_memory = true;
    return out;
}

bool is_open(const text_output& out) { return out.fd >= 0 || out.in_memory; }

void flush_output(text_output& out) {
    if (out.in_memory) return;
    if (out.fd < 0) {
        out.pending.clear();
        return;
    }
    const char* data = out.pending.data();
    std::size_t left = out.pending.size();
    while (left > 0 && !out.write_failed) {
        ssize_t n = ::write(out.fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.write_failed = true;
        } else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    out.pending.clear();
}

void close_output(text_output& out) {
    if (out.fd < 0) return;
    flush_output(out);
    if (out.owns_fd && ::close(out.fd) != 0) out.write_failed = true;
    out.fd = -1;
}

void put_text(text_output& out, std::string_view text) {
    for (;;) {
        std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            out.pending.append(text);
            break;
        }
        out.pending.append(text.substr(0, nl));
        out.pending.append("\r\n", 2);
        text.remove_prefix(nl + 1);
    }
    maybe_flush(out);
}

void put_raw(text_output& out, std::string_view text) {
    out.pending.append(text);
    maybe_flush(out);
}

void put_int(text_output& out, long value, int width) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    std::size_t length = static_cast<std::size_t>(result.ptr - digits);
    out.pending.append(digits, length);
    pad_to(out, length, width);
    maybe_flush(out);
}

void put_fixed3(text_output& out, double value, int width) {
    // A double below 1e308 has at most 309 digits before the point.
    char digits[400];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    std::size_t length = static_cast<std::size_t>(result.ptr - digits);
    out.pending.append(digits, length);
    pad_to(out, length, width);
    maybe_flush(out);
}

void put_general3(text_output& out, double value, int width) {
    char digits[64];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 3);
    std::size_t length = static_cast<std::size_t>(result.ptr - digits);
    for (std::size_t i = 0; i < length; ++i) {
        if (digits[i] == 'e') digits[i] = 'E';
    }
    out.pending.append(digits, length);
    pad_to(out, length, width);
    maybe_flush(out);
}
