// SPDX-License-Identifier: Apache-2.0
// The stop signals of stop_signals.h on Windows (SIGINT, SIGBREAK, SIGTERM):
// the handler runs in a thread of its own, so a lock that it takes too makes
// a stop wait, and a flag tells it that the outputs are being put in place.
#include "base/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace {

void (*stop_action)() = nullptr;
SRWLOCK list_lock = SRWLOCK_INIT;
std::atomic<bool> held{false};

void on_signal(int signal_number) {
    if (held.load()) {
        std::signal(signal_number, on_signal);
        return;
    }
    // Kept to the end of the process, which the action ends.
    AcquireSRWLockExclusive(&list_lock);
    stop_action();
}

}  // namespace

void catch_stop_signals(void (*on_stop)()) {
    stop_action = on_stop;
    std::signal(SIGINT, on_signal);
    std::signal(SIGBREAK, on_signal);
    std::signal(SIGTERM, on_signal);
}

void stops_wait() { AcquireSRWLockExclusive(&list_lock); }

void stops_resume() { ReleaseSRWLockExclusive(&list_lock); }

void hold_stop_signals() { held.store(true); }
