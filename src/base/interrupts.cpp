// SPDX-License-Identifier: Apache-2.0
#include "base/interrupts.h"

#include <algorithm>
#include <csignal>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <atomic>
#else
#include <unistd.h>
#endif

namespace {

// The temporary files of the run. On POSIX systems the handler runs in the
// thread it interrupts, so the list is changed only while the signals wait
// (it is never seen half changed) and the handler only reads it and calls
// unlink and write, which a handler may call.
std::vector<std::string>& temporary_files() {
    static std::vector<std::string> files;
    return files;
}

constexpr char stop_line[] = "Interrupted: no output was changed...\r\n";

#ifdef _WIN32

// On Windows the handler runs in a thread of its own: a lock keeps the list
// whole, and a flag tells it that the outputs are being put in place.
SRWLOCK files_lock = SRWLOCK_INIT;
std::atomic<bool> held{false};

// Holds the lock for its scope.
struct list_guard {
    list_guard() { AcquireSRWLockExclusive(&files_lock); }
    ~list_guard() { ReleaseSRWLockExclusive(&files_lock); }
    list_guard(const list_guard&) = delete;
    list_guard& operator=(const list_guard&) = delete;
};

void on_stop(int signal_number) {
    if (held.load()) {
        std::signal(signal_number, on_stop);
        return;
    }
    {
        list_guard guard;
        for (const std::string& name : temporary_files()) ::_unlink(name.c_str());
    }
    ::_write(2, stop_line, sizeof stop_line - 1);
    ::_exit(1);
}

#else

void on_stop(int) {
    for (const std::string& name : temporary_files()) ::unlink(name.c_str());
    // Nothing more can be done if the error stream has gone away.
    [[maybe_unused]] ssize_t written = ::write(2, stop_line, sizeof stop_line - 1);
    ::_exit(1);
}

// The signals that end a process unless it catches them and that come from
// outside the run: a user (Ctrl-C, Ctrl-\ on a terminal, a kill), a closed
// terminal, a timer, a limit on the CPU time, a power failure, or any
// signal a program may send (the user and real-time signals). The faults
// of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// SIGABRT) stay crashes with their core dumps. SIGPIPE and SIGXFSZ are
// ignored instead: a console that has gone away or a file-size limit makes
// a write fail.
constexpr int named_stop_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef __linux__
    // Linux's own that end a process: elsewhere SIGIO is ignored by default.
    SIGIO, SIGPWR, SIGSTKFLT,
#endif
};

// Calls `action` with each stop signal: the named ones, then the real-time
// signals.
template <typename Action>
void for_each_stop_signal(Action action) {
    for (int signal_number : named_stop_signals) action(signal_number);
#ifdef SIGRTMIN
    const int last = SIGRTMAX;
    for (int signal_number = SIGRTMIN; signal_number <= last; ++signal_number) action(signal_number);
#endif
}

// The set of the stop signals, made once.
const sigset_t& stop_signals() {
    static const sigset_t set = [] {
        sigset_t signals;
        sigemptyset(&signals);
        for_each_stop_signal([&signals](int signal_number) { sigaddset(&signals, signal_number); });
        return signals;
    }();
    return set;
}

// The stop signals wait while the list changes; a stop that came meanwhile
// takes effect once the change is whole.
struct list_guard {
    sigset_t before;
    list_guard() { sigprocmask(SIG_BLOCK, &stop_signals(), &before); }
    ~list_guard() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    list_guard(const list_guard&) = delete;
    list_guard& operator=(const list_guard&) = delete;
};

#endif

}  // namespace

void prepare_interrupts() {
    // The list is made here, before any handler can run, so that a handler
    // never runs its first construction.
    temporary_files();
#ifdef _WIN32
    std::signal(SIGINT, on_stop);
    std::signal(SIGBREAK, on_stop);
    std::signal(SIGTERM, on_stop);
#else
    struct sigaction action {};
    action.sa_handler = on_stop;
    action.sa_mask = stop_signals();  // one stop at a time
    // A signal that the caller had ignored (nohup, a background job) stays
    // ignored, as it always was; SIGINT, SIGTERM and SIGHUP are caught
    // whatever the caller did. The signals wait meanwhile: one that comes
    // before an ignored signal's disposition is put back is dropped, as it
    // would have been.
    sigset_t before_mask;
    sigprocmask(SIG_BLOCK, &stop_signals(), &before_mask);
    for_each_stop_signal([&action](int signal_number) {
        struct sigaction before;
        if (sigaction(signal_number, &action, &before) != 0) return;
        const bool first_three = signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
        if (!first_three && before.sa_handler == SIG_IGN) sigaction(signal_number, &before, nullptr);
    });
    sigprocmask(SIG_SETMASK, &before_mask, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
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

void hold_interrupts() {
#ifdef _WIN32
    held.store(true);
#else
    sigprocmask(SIG_BLOCK, &stop_signals(), nullptr);
#endif
}
