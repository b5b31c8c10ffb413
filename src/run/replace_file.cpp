// SPDX-License-Identifier: Apache-2.0
#include "run/replace_file.h"

#include <cerrno>

#include "run/platform_files.h"

file_replacement::~file_replacement() {
    close_output(out);
    if (!temp_name.empty()) remove_file(temp_name.c_str());
}

bool open_replacement(file_replacement& r, const std::string& target) {
    r.target = target;
    // The process number keeps two runs apart, the counter a name left behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".tmp-" + std::to_string(process_number()) + "-" + std::to_string(attempt);
        int fd = create_new_file(name.c_str());
        if (fd >= 0) {
            r.temp_name = std::move(name);
            attach_output(r.out, fd, true);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool commit_replacement(file_replacement& r) {
    if (r.temp_name.empty()) return false;
    close_output(r.out);
    if (r.out.write_failed || !rename_replacing(r.temp_name.c_str(), r.target.c_str())) {
        remove_file(r.temp_name.c_str());
        r.temp_name.clear();
        return false;
    }
    r.temp_name.clear();
    return true;
}
