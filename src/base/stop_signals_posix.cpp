// SPDX-License-Identifier: Apache-2.0
// The stop signals of stop_signals.h on POSIX systems: the handler runs in
// the thread it interrupts, so a stop waits while the signals are blocked.
#include "base/stop_signals.h"

#include <csignal>

namespace {

void (*stop_action)() = nullptr;

void on_signal(int) { stop_action(); }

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

// The signals blocked before stops_wait, which stops_resume puts back.
sigset_t before_wait;

}  // namespace

void catch_stop_signals(void (*on_stop)()) {
    stop_action = on_stop;
    struct sigaction action {};
    action.sa_handler = on_signal;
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
}

void stops_wait() { sigprocmask(SIG_BLOCK, &stop_signals(), &before_wait); }

void stops_resume() { sigprocmask(SIG_SETMASK, &before_wait, nullptr); }

void hold_stop_signals() { sigprocmask(SIG_BLOCK, &stop_signals(), nullptr); }
