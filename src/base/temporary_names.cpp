// SPDX-License-Identifier: Apache-2.0
#include "base/temporary_names.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "base/interrupts.h"
#include "base/platform_files.h"
#include "base/process_ids.h"
#include "base/report_name.h"
#include "base/string_hash.h"

namespace {

// Builds the names of temporary files beside an output and reads them back to clear away what
// ended runs left. temporary_name joins output, host, process number and counter; leftover_process
// splits a found name and accepts it only when temporary_name builds the same name again, so a
// change to the format must be made in both. remove_leftovers lists the output's folder and puts
// each name through that check before it deletes anything.
constexpr std::string_view unknown_host = "~";
constexpr std::size_t longest_host = 40;
// 23 bytes, the '~' and 16 hex digits add up to longest_host, 40.
constexpr std::size_t kept_before_hash = 23;

bool kept_in_name(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// The whole number that all of `digits` spell.
template <typename T>
std::optional<T> whole_number(std::string_view digits) {
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Empty text or a number too large for T gives an error; in "12x" the end stops before the
    // "x".
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string_view folder_of(const std::string& target) {
    return std::string_view(target).substr(0, target.size() - file_name_of(target).size());
}

}  // namespace

std::string host_in_file_name(std::string_view host) {
    // A '~' in a real host name becomes %7E below, so no host can be taken for the unknown one.
    if (host.empty()) return std::string(unknown_host);
    constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : host) {
        if (kept_in_name(c)) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0xF];
        }
    }
    if (name.size() <= longest_host) return name;
    // The cut may fall inside a %HH; the hash is of the raw host, not of this shortened text.
    name.resize(kept_before_hash);
    name += '~';
    const std::uint64_t hash = fnv1a(host);
    for (int shift = 60; shift >= 0; shift -= 4) name += hex[(hash >> shift) & 0xF];
    return name;
}

std::string temporary_name(const std::string& target, std::string_view host, long pid, int attempt) {
    const std::string suffix =
        ".tmp-" + std::string(host) + "-" + std::to_string(pid) + "-" + std::to_string(attempt);
    const std::string_view file = file_name_of(target);
    // Only the output's name gives way, never the suffix that is read back later. A host of at
    // most 40 bytes keeps the suffix under 80; a suffix longer than longest_file_name would make
    // this unsigned difference wrap.
    const std::size_t room = longest_file_name - suffix.size();
    std::string name(folder_of(target));
    name += file.substr(0, room);
    name += suffix;
    return name;
}

std::optional<long> leftover_process(std::string_view file_name, const std::string& target, std::string_view host) {
    // ...-PID-N at the end; the whole name must be what temporary_name makes
    // of them (which also rules out a leading zero or a sign).
    const std::size_t counter_dash = file_name.rfind('-');
    // With the dash at 0, counter_dash - 1 would wrap and the next search would cover the whole
    // name.
    if (counter_dash == std::string_view::npos || counter_dash == 0) return std::nullopt;
    // Searching from the end lets output and host hold dashes: "a.tmp-my-pc-42-0" gives process 42
    // and counter 0.
    const std::size_t pid_dash = file_name.rfind('-', counter_dash - 1);
    if (pid_dash == std::string_view::npos) return std::nullopt;
    const std::optional<long> pid = whole_number<long>(file_name.substr(pid_dash + 1, counter_dash - pid_dash - 1));
    const std::optional<int> attempt = whole_number<int>(file_name.substr(counter_dash + 1));
    if (!pid || !attempt || *pid <= 0) return std::nullopt;
    const std::string expected = temporary_name(target, host, *pid, *attempt);
    if (expected.size() != folder_of(target).size() + file_name.size() ||
        std::string_view(expected).substr(folder_of(target).size()) != file_name) {
        return std::nullopt;
    }
    return pid;
}

const std::string& this_host() {
    static const std::string host = host_in_file_name(host_name());
    return host;
}

int remove_leftovers(const std::string& target) {
    const std::string& host = this_host();
    // Hosts without a known name share "~", so a process number in such a name may belong to
    // another machine.
    if (host == unknown_host) return 0;
    const std::string folder(folder_of(target));
    std::vector<std::string> names;
    if (!names_in_folder(folder.empty() ? "." : folder, ".tmp-" + host + "-", names)) return 0;
    const long own = process_number();
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        // Another output's temporary file of this run is passed over at once.
        if (is_temporary_file(path)) continue;
        const std::optional<long> pid = leftover_process(name, target, host);
        // A file named with this process's number that this run did not
        // make is an earlier run's that had the same number (a container
        // whose program is always process 1, say): it goes like the others.
        if (!pid || (*pid != own && process_running(*pid))) continue;
        name_status status;
        // A file that cannot be removed is not counted and does not stop the loop.
        if (status_of_name(path.c_str(), false, status) && status.regular_file && !status.link &&
            remove_file(path.c_str())) {
            ++removed;
        }
    }
    return removed;
}
