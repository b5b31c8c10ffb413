// SPDX-License-Identifier: Apache-2.0
#include "base/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/interrupts.h"
#include "base/process_ids.h"
#include "base/report_name.h"
#include "base/temporary_names.h"

namespace {

// The first `n` bytes of the plain file `name` (fewer when it is shorter);
// false when it is no plain file or cannot be read.
bool read_start(const std::string& name, std::size_t n, std::string& start) {
    const int fd = open_plain_file(name.c_str());
    if (fd < 0) return false;
    start.assign(n, '\0');
    std::size_t got = 0;
    bool ok = true;
    while (got < n) {
        const std::ptrdiff_t read = read_bytes(fd, start.data() + got, n - got);
        if (read < 0) ok = false;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    close_file(fd);
    start.resize(got);
    return ok;
}

// True when a file beginning with `start` (its first bytes, all of it when
// shorter) is one that an output that may replace `kinds` may replace.
bool is_own_file(std::string_view start, const own_file_kinds& kinds) {
    if (start.empty()) return true;
    return std::any_of(kinds.starts.begin(), kinds.starts.end(),
                       [start](std::string_view own) { return start.starts_with(own); });
}

}  // namespace

existing_file judge_existing(const std::string& name, const own_file_kinds& kinds, name_status& status) {
    status = name_status();
    if (!status_of_name(name.c_str(), false, status)) return existing_file::none;
    if (status.directory) return existing_file::directory;
    if (!status.regular_file) return existing_file::foreign;
    // One byte at least tells an empty file from another.
    std::size_t longest = 1;
    for (std::string_view own : kinds.starts) longest = std::max(longest, own.size());
    std::string start;
    if (!read_start(name, longest, start)) return existing_file::foreign;
    return is_own_file(start, kinds) ? existing_file::own : existing_file::foreign;
}

output_file::output_file(output_file&& other) noexcept
    : target(std::move(other.target)),
      kinds(other.kinds),
      temp_name(std::exchange(other.temp_name, {})),
      created(other.created),
      in_place(other.in_place) {}

output_file& output_file::operator=(output_file&& other) noexcept {
    if (this != &other) {
        discard_output(*this);
        target = std::move(other.target);
        kinds = other.kinds;
        temp_name = std::exchange(other.temp_name, {});
        created = other.created;
        in_place = other.in_place;
    }
    return *this;
}

output_file::~output_file() { discard_output(*this); }

existing_file check_output(output_file& f, const std::string& target, const own_file_kinds& kinds) {
    name_status status;
    const existing_file found = judge_existing(target, kinds, status);
    if (found == existing_file::none || found == existing_file::own) {
        f.target = target;
        f.kinds = kinds;
    }
    return found;
}

int create_output(output_file& f) {
    discard_output(f);
    remove_leftovers(f.target);
    // The host and the process number keep two runs apart, the counter a
    // name left behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(f.target, this_host(), process_number(), attempt);
        track_temporary_file(name);
        const int fd = create_new_file(name.c_str());
        if (fd >= 0) {
            // A replaced output keeps who may read it.
            keep_permissions(fd, f.target.c_str());
            f.temp_name = std::move(name);
            f.created = true;
            return fd;
        }
        const int error = errno;
        forget_temporary_file(name);
        if (error != EEXIST) return -1;
    }
    return -1;
}

bool open_output_text(output_file& f, text_output& out) {
    const int fd = create_output(f);
    if (fd < 0) return false;
    attach_output(out, fd, true);
    return true;
}

commit_result commit_output(output_file& f) {
    if (f.temp_name.empty()) return commit_result::failed;
    // Judged again: a file may have come or gone since the check. A name
    // taken between this judgement and the rename is judged once more.
    for (int round = 0; round < 3; ++round) {
        name_status now;
        const existing_file found = judge_existing(f.target, f.kinds, now);
        bool renamed = false;
        if (found == existing_file::none) {
            const int error = rename_without_replacing(f.temp_name.c_str(), f.target.c_str());
            if (error == EEXIST) continue;
            renamed = error == 0;
        } else if (found == existing_file::own) {
            renamed = rename_replacing(f.temp_name.c_str(), f.target.c_str());
        } else {
            discard_output(f);
            return commit_result::taken;
        }
        if (!renamed) break;
        forget_temporary_file(f.temp_name);
        f.temp_name.clear();
        f.in_place = true;
        return commit_result::done;
    }
    discard_output(f);
    return commit_result::failed;
}

void discard_output(output_file& f) {
    if (f.temp_name.empty()) return;
    remove_file(f.temp_name.c_str());
    forget_temporary_file(f.temp_name);
    f.temp_name.clear();
}

bool file_begins_with(const std::string& name, std::string_view start) {
    std::string first;
    return read_start(name, start.size(), first) && first == start;
}
