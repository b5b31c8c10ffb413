// SPDX-License-Identifier: Apache-2.0
#include "app/output_checks.h"

#include <array>

#include "base/console_text.h"
#include "base/fatal_error.h"
#include "base/messages.h"
#include "base/report_name.h"
#include "base/windows_names.h"
#include "base/words.h"
#include "datafile/import_marker.h"

namespace {

// Every JSON file the program writes begins so (report/json_results.h);
// that of a completed run goes on with "ok".
constexpr std::string_view json_start = "{\"status\":";
// Longer than json_start by the status value, so the JSON file of a failed run, which shares that
// start, does not match.
constexpr std::string_view ok_json_start = "{\"status\":\"ok\"";

constexpr std::array<std::string_view, 3> program_files = {report_title_line, json_start, import_marker};
constexpr std::array<std::string_view, 1> import_data_files = {import_marker};

// Takes `name` for the output `f` that may replace `kinds`, or ends the run with
// `directory_message` for a directory there and with the message that the
// file is not `what` of this program for anything else it may not replace.
void check_output_name(output_file& f, const std::string& name, const own_file_kinds& kinds,
                       std::string_view directory_message, std::string_view what) {
    // fatal_error must not return here: a directory would otherwise fall through to the message
    // for a foreign file.
    switch (check_output(f, name, kinds)) {
        case existing_file::none:
        case existing_file::own:
            return;
        case existing_file::directory:
            fatal_error(directory_message);
        case existing_file::foreign:
            fatal_error("File " + quoted(name) + " exists and is not " + std::string(what) +
                        " of this program: move it away or name another output...");
    }
}

}  // namespace

// A const at namespace scope is local to its file by default; the extern declarations in the
// header give these three external linkage.
const own_file_kinds replaced_by_report{program_files};
const own_file_kinds replaced_by_json{program_files};
const own_file_kinds replaced_by_data_file{import_data_files};

// A failed run asks this to decide whether to note that an earlier run's results still stand under
// the JSON name.
bool holds_ok_json(const std::string& name) { return file_begins_with(name, ok_json_start); }

bool holds_import_data(const std::string& name) { return file_begins_with(name, import_marker); }

// open_run_files calls this only while files.report.target is empty, so names that an import has
// checked are not checked again.
void check_report_name(run_files& files) {
    check_output_name(files.report, files.report_name, replaced_by_report, messages::cannot_create, "a report");
}

// The target set here lets a failed run write its error JSON; a run that fails before this check
// leaves the file of that name alone.
void check_json_name(run_files& files) {
    if (files.json_name.empty()) return;
    check_output_name(files.json, files.json_name, replaced_by_json, messages::cannot_write_json, "a JSON file");
}

void check_windows_name(const std::string& name, std::string_view remedy) {
    // This is no template, so the code below is compiled on every platform and must build there
    // too, though it runs only on Windows.
    if constexpr (native_path_rule != path_rule::windows) return;
    const windows_name_check check = windows_name_fault_of(name);
    switch (check.fault) {
        case windows_name_fault::none:
            return;
        case windows_name_fault::device:
            fatal_error("File " + quoted(name) +
                        " has a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, "
                        "with any extension): " + std::string(remedy) + "...");
        case windows_name_fault::character:
            // With the remedy "rename the data file", as open_run_files passes it, the message
            // ends "refuses in a file name: rename the data file...".
            fatal_error("File " + quoted(name) + " has " + quoted(std::string(1, check.character)) +
                        ", which Windows refuses in a file name: " + std::string(remedy) + "...");
    }
}

// open_run_files gives this only when something already stood under the report's name; otherwise
// it reports messages::cannot_create.
std::string temporary_file_message(const std::string& target) {
    return "Could not create a temporary file beside " + quoted(target) + ": is its folder writable?...";
}

// Callers pass no result of done, since any value but taken gets the general message at the end.
std::string commit_message(const output_file& f, commit_result result) {
    if (result == commit_result::taken) {
        return "File " + quoted(f.target) +
               " appeared during the run and was not written by this program: it was left as it is...";
    }
    return "Could not put the output file " + quoted(f.target) + " in place...";
}
