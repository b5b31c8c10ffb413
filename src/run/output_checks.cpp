// SPDX-License-Identifier: Apache-2.0
#include "run/output_checks.h"

#include "run/fatal_error.h"
#include "run/messages.h"

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

// Returning means the name may be used: nothing is there, or the file found counts as the
// program's own. The other two outcomes end the run through fatal_error, so no case falls into the
// next.
void check_report_name(run_files& files) {
    switch (check_output(files.report, files.report_name, output_role::report)) {
        case existing_file::none:
        case existing_file::own:
            return;
        case existing_file::directory:
            fatal_error(messages::cannot_create);
        case existing_file::foreign:
            fatal_error("File " + quoted(files.report_name) +
                        " exists and is not a report of this program: move it away or name another output...");
    }
}

void check_json_name(run_files& files) {
    // An empty name means that no JSON file is wanted, so nothing is checked. Otherwise the rules
    // are those of the report, with the JSON role and its own messages.
    if (files.json_name.empty()) return;
    switch (check_output(files.json, files.json_name, output_role::json)) {
        case existing_file::none:
        case existing_file::own:
            return;
        case existing_file::directory:
            fatal_error(messages::cannot_write_json);
        case existing_file::foreign:
            fatal_error("File " + quoted(files.json_name) +
                        " exists and is not a JSON file of this program: move it away or name another output...");
    }
}

// The message names the target, the name the user knows, and not the temporary file.
std::string temporary_file_message(const std::string& target) {
    return "Could not create a temporary file beside " + quoted(target) + ": is its folder writable?...";
}

std::string commit_message(const output_file& f, commit_result result) {
    // `taken` gets its own message because the file there belongs to someone else and was left
    // alone. Every other result passed here is reported as a failure to put the file in place.
    if (result == commit_result::taken) {
        return "File " + quoted(f.target) +
               " appeared during the run and was not written by this program: it was left as it is...";
    }
    return "Could not put the output file " + quoted(f.target) + " in place...";
}
