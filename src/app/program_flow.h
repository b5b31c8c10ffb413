// SPDX-License-Identifier: Apache-2.0
// The flow of one run, from the command line to the completion line.
#pragma once

#include "base/console_text.h"
#include "app/run_files.h"
#include "datafile/run_context.h"

// One whole run. Reads the command line (app/command_line.h): a usage
// error writes its one line to `con.err` and gives 2; --help and --version
// write their text to `con.out` and give 0. Otherwise the title line, an
// import when --import asks for one, the data file read and echoed, the
// statistics and the completion line. Returns the exit status: 0 for a
// completed run, 1 after an error (whose error block is then on `con.err`),
// including memory running out for a line of the data file. Everything
// written is flushed and every file closed on return.
int run_program(int argc, const char* const* argv, console& con);

// Opens the files and reads the header, the data and the category totals
// into `ctx`, writing their echo into the report file; with `keep_raters`
// also the raters' codes of the forms that hold them.
void read_input(run_context& ctx, run_files& files, bool keep_raters = false);

// Fills `ctx` with zeros, opens the data file (an import's from its
// temporary file), checks the report's and the JSON file's names, opens the
// report's temporary file and writes the title line into it.
void open_run_files(run_context& ctx, run_files& files);
