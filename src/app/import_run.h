// SPDX-License-Identifier: Apache-2.0
// The import part of a run: the table named by --import read and checked,
// every output name checked, the data file written, the summary line shown.
#pragma once

#include <cstdint>
#include <string>

#include "import/imported_ratings.h"
#include "app/command_line.h"
#include "app/run_files.h"
#include "base/text_output.h"

// Imports the table of `options.import_file` and sets `files` to the
// outputs (the report, with --json the JSON name), every output name
// checked, and the category labels. A table that fits a data file (and
// no --direct) has its data file written whole into its temporary file
// (files.data_file), which the classic run reads and the end of the run
// puts in place; gives false. A table analysed directly fills `direct`,
// writes no data file and gives true. Ends the run through fatal_error,
// with no file written, when the table, an option's value against it or
// an output name is at fault. On success the summary line is on
// `console_out`.
bool run_import(const command_options& options, text_output& console_out, run_files& files, direct_table& direct);
