// SPDX-License-Identifier: Apache-2.0
#include "base/interrupts.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/platform_files.h"
#include "base/stop_signals.h"

namespace {

// The temporary files of the run. The list is changed only while a stop
// waits (base/stop_signals.h), so that the handler never sees it half
// changed; the handler only reads it and removes files, writes and ends the
// process, which a handler may do.
std::vector<std::string>& temporary_files() {
    static std::vector<std::string> files;
    return files;
}

constexpr char stop_line[] = "Interrupted: no output was changed...\r\n";

void on_stop() {
    for (const std::string& name : temporary_files()) remove_file(name.c_str());
    // Nothing more can be done if the error stream has gone away.
    write_bytes(2, stop_line, sizeof stop_line - 1);
    std::_Exit(1);
}

// A stop waits for its scope.
struct list_guard {
    list_guard() { stops_wait(); }
    ~list_guard() { stops_resume(); }
    list_guard(const list_guard&) = delete;
    list_guard& operator=(const list_guard&) = delete;
};

}  // namespace

void prepare_interrupts() {
    // The list is made here, before any handler can run, so that a handler
    // never runs its first construction.
    temporary_files();
    catch_stop_signals(on_stop);
}

void track_temporary_file(const std::string& name) {
    list_guard guard;
    temporary_files().push_back(name);
}

void forget_temporary_file(const std::string& name) {
    list_guard guard;
    std::vector<std::string>& files = temporary_files();
    const auto at = std::find(files.begin(), files.end(), name);
    if (at != files.end()) files.erase(at);
}

bool is_temporary_file(const std::string& name) {
    list_guard guard;
    const std::vector<std::string>& files = temporary_files();
    return std::find(files.begin(), files.end(), name) != files.end();
}

void hold_interrupts() { hold_stop_signals(); }
