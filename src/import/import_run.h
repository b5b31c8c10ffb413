// SPDX-License-Identifier: Apache-2.0
// The import part of a run: the table named by --import read and checked,
// every output name checked, the data file written, the summary line shown.
#pragma once

#include "run/command_line.h"
#include "run/run_context.h"
#include "run/text_output.h"

// Imports the table of `options.import_file` and sets `files` to the files
// of the classic run on the data file written (with --json the JSON name),
// every output name checked, and the category labels. The data file is
// written whole into its temporary file (files.data_file), which the
// classic run reads and the end of the run puts in place. Ends the run
// through fatal_error, with no data file written, when the table, an
// option's value against it or an output name is at fault. On success the
// summary line is on `console_out`.
void run_import(const command_options& options, text_output& console_out, run_files& files);
