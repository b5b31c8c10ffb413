// SPDX-License-Identifier: Apache-2.0
// The checks of a run's report and JSON names before anything is written,
// and the text of the messages that name an output.
#pragma once

#include <string>
#include <string_view>

#include "app/run_files.h"
#include "base/replace_file.h"

// What an output may replace besides an empty file: a report or a JSON file
// any file the program writes (a report, a JSON file, an import's data
// file), an import's data file only another such data file.
extern const own_file_kinds replaced_by_report;
extern const own_file_kinds replaced_by_json;
extern const own_file_kinds replaced_by_data_file;

// True when the file `name` is a JSON file of a completed run (its status "ok").
bool holds_ok_json(const std::string& name);

// True when the plain file `name` (not a link) is a data file that an
// import wrote (it begins with the marker line).
bool holds_import_data(const std::string& name);

// Takes files.report_name as the report's name, or ends the run: a
// directory there gives "Could not create the output file...", anything
// else that the report may not replace (base/replace_file.h) the message
// that the file is not a report of this program.
void check_report_name(run_files& files);

// The same for files.json_name, when it is not empty: a directory there
// gives "Could not write the JSON file...".
void check_json_name(run_files& files);

// In the Windows build, ends the run when `name` (a file the run reads or
// writes) is not a name Windows takes as a file's (base/windows_names.h),
// with the message that names the rule and then `remedy`; elsewhere does
// nothing.
void check_windows_name(const std::string& name, std::string_view remedy);

// The message for a temporary file that cannot be created beside `target`.
std::string temporary_file_message(const std::string& target);

// The message for an output whose rename into place ended as `result`
// (commit_output), unless it was done.
std::string commit_message(const output_file& f, commit_result result);
