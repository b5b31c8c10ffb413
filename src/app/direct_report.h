// SPDX-License-Identifier: Apache-2.0
// The run of a table analysed directly: its statistics, its report and its
// JSON document, the report written whole into its temporary file.
#pragma once

#include <string>

#include "app/command_line.h"
#include "datafile/run_context.h"

struct direct_table;
struct extra_sections;
struct direct_results;
struct text_output;

// Writes the report of `table` with its statistics `results` (status
// `defined`): the title line, the title, a line naming the table, its
// layout and size, the line saying why it was analysed directly, the
// ratings of each category with its label, the results section and, with
// `intervals`, the interval section and the sections of `extra`.
void write_direct_report(text_output& out, const direct_table& table, const direct_results& results,
                         const struct agreement_intervals* intervals, const extra_sections& extra);

// Analyses `table` by `options` and writes its report into the temporary
// file of `files.report`; gives the JSON document with --json (else "").
// Ends the run through fatal_error, with no report written, when a
// statistic is undefined, memory runs out or the report cannot be written.
std::string run_direct(const command_options& options, run_files& files, const direct_table& table);
