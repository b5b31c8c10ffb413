// SPDX-License-Identifier: Apache-2.0
// The signals by which the system stops a run from outside, behind the
// run's list of temporary files (base/interrupts.h). Each system has its own
// source file (stop_signals_posix.cpp, stop_signals_windows.cpp); a system
// without signals is one more whose calls do nothing.
#pragma once

// Makes `on_stop` the handler of every signal that stops a run from outside,
// as interrupts.h names them. `on_stop` calls only what a handler may call
// (it removes files, writes to the error stream and ends the process) and
// never returns.
void catch_stop_signals(void (*on_stop)());

// Between stops_wait() and stops_resume() a stop waits, and takes effect
// once it is over: the handler never sees the list half changed. The two
// come in pairs, never nested, and never from the handler.
void stops_wait();
void stops_resume();

// From now to the end of the process a stop waits: it takes effect only
// if the process was still running at its end, which it then is not.
void hold_stop_signals();
