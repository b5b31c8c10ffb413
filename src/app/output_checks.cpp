// SPDX-License-Identifier: Apache-2.0
#include "app/output_checks.h"

#include "base/fatal_error.h"
#include "base/messages.h"
#include "base/report_name.h"
#include "base/windows_names.h"
#include "base/words.h"

namespace {

// Takes `name` for the output `f` of `role`, or ends the run with
// `directory_message` for a directory there and with the message that the
// file is not `what` of this program for anything else it may not replace.
void check_output_name(output_file& f, const std::string& name, output_role role, std::string_view directory_message,
                       std::string_view what) {
    switch (check_output(f, name, role)) {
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

void check_report_name(run_files& files) {
    check_output_name(files.report, files.report_name, output_role::report, messages::cannot_create, "a report");
}

void check_json_name(run_files& files) {
    if (files.json_name.empty()) return;
    check_output_name(files.json, files.json_name, output_role::json, messages::cannot_write_json, "a JSON file");
}

void check_windows_name(const std::string& name, std::string_view remedy) {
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
            fatal_error("File " + quoted(name) + " has " + quoted(std::string(1, check.character)) +
                        ", which Windows refuses in a file name: " + std::string(remedy) + "...");
    }
}

std::string temporary_file_message(const std::string& target) {
    return "Could not create a temporary file beside " + quoted(target) + ": is its folder writable?...";
}

std::string commit_message(const output_file& f, commit_result result) {
    if (result == commit_result::taken) {
        return "File " + quoted(f.target) +
               " appeared during the run and was not written by this program: it was left as it is...";
    }
    return "Could not put the output file " + quoted(f.target) + " in place...";
}
