// SPDX-License-Identifier: Apache-2.0
// This process and the others, as the system numbers them, and this host's
// name: what keeps the temporary names of two runs apart and tells an
// earlier run's temporary file from a running one's. Each system has its own
// source file (process_ids_posix.cpp, process_ids_windows.cpp); a new
// platform is one more.
#pragma once

#include <string>

// The number of this process, to keep the temporary names of two runs apart.
long process_number();

// The name of this host (the computer's network name); empty when it is
// not known.
std::string host_name();

// True unless it is known that no process with the number `pid` runs (on
// POSIX systems kill(pid, 0) fails with ESRCH; on Windows the process
// cannot be opened as an unknown one, or it has ended). A process of
// another user runs.
bool process_running(long pid);
