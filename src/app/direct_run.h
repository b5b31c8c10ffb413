// SPDX-License-Identifier: Apache-2.0
// The run of a table analysed directly: its statistics, its report and its
// JSON document, the report written whole into its temporary file.
#pragma once

#include <string>

#include "app/command_line.h"
#include "app/run_files.h"

struct direct_table;

// Analyses `table` by `options` and writes its report into the temporary
// file of `files.report`; gives the JSON document with --json (else "").
// Ends the run through fatal_error, with no report written, when a
// statistic is undefined, memory runs out or the report cannot be written.
std::string run_direct(const command_options& options, run_files& files, const direct_table& table);
