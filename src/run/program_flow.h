// SPDX-License-Identifier: Apache-2.0
// The flow of one run, from the command line to the completion line.
#pragma once

#include "run/console_text.h"
#include "run/run_context.h"

// One whole run: the title line, the data file read and echoed, the
// statistics and the completion line. Returns the exit status: 0 for a
// completed run, 1 after an error (whose error block is then on
// `con.err`), including memory running out for a line of the data file.
// Everything written is flushed and every file closed on return.
int run_program(int argc, const char* const* argv, console& con);

// Opens the files and reads the header, the data and the category totals
// into `ctx`, writing their echo into the report file.
void read_input(run_context& ctx, int argc, const char* const* argv);

// Fills `ctx` with zeros, opens the data file named by the first argument
// (or "agreon.in"), derives the report name, opens the report file and
// writes the title line into it.
void open_run_files(run_context& ctx, int argc, const char* const* argv);

