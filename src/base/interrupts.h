// SPDX-License-Identifier: Apache-2.0
// A run stopped from outside (Ctrl-C, a kill, a closed terminal, a timer, a
// CPU-time limit, a power failure: any signal that would end it) leaves
// nothing behind: every temporary file the run has made is removed, one
// line says so on the error stream, and the process ends with status 1.
// While the outputs are put in place, such a stop waits until the run has
// ended, so that no output is left half renamed.
#pragma once

#include <string>

// Installs the handlers of SIGINT, SIGTERM, SIGHUP and of every other
// signal from outside whose default ends the process (SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, the real-time signals and
// on Linux SIGIO, SIGPWR and SIGSTKFLT), except those the caller had
// ignored; on Windows SIGINT, SIGBREAK and SIGTERM. Ignores SIGXFSZ, so
// that a file-size limit makes a write fail like a full disk instead of
// ending the run.
void prepare_interrupts();

// The temporary file `name` is removed if the run is stopped, until
// forget_temporary_file is called for it.
void track_temporary_file(const std::string& name);
void forget_temporary_file(const std::string& name);
// True while `name` is one of the run's temporary files, as tracked.
bool is_temporary_file(const std::string& name);

// From now to the end of the process a stop waits: it takes effect only
// if the process was still running at its end, which it then is not.
void hold_interrupts();
