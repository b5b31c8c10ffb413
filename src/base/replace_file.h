// SPDX-License-Identifier: Apache-2.0
// Writing an output (the report, the JSON file, an import's data file) so
// that no file a user owns is ever lost and no reader ever sees half a file:
//
// - Before anything is written, whatever has the output's name is judged:
//   only nothing, an empty file or a file this program wrote may be
//   replaced; a user's file, a symbolic link, a pipe or a device is refused.
// - The output is written to a new temporary file beside it, whose name is
//   removed if the run is stopped (base/interrupts.h).
// - At the end of the run the temporary file takes the output's name by a
//   rename that never replaces a file that appeared meanwhile: the name is
//   judged again right before the rename; a name that is free is taken only
//   while it is still free (the rename itself fails otherwise), and a name
//   that holds the program's own file replaces it. Between that last check
//   and the rename no system offers a lock: a user's file put there in that
//   instant would be replaced.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/platform_files.h"
#include "base/text_output.h"

// The files of the program's own that an output may replace besides an
// empty file, known by how they begin: a plain file whose first bytes begin
// with one of `starts`. The callers name them (what each output replaces);
// the texts are their constants, which outlive every output.
struct own_file_kinds {
    std::span<const std::string_view> starts;
};

// What has an output's name.
enum class existing_file {
    none,       // no file
    own,        // a plain file that the output may replace (own_file_kinds)
    directory,  // a directory
    foreign,    // anything else: a user's file, a symbolic link, a pipe, a device
};

// What has the name `name` now, for an output that may replace `kinds`;
// `status` is set to the file's status (not following a link) unless it is
// `none`.
existing_file judge_existing(const std::string& name, const own_file_kinds& kinds, name_status& status);

// One output of a run, from the check of its name to its rename into place.
// The destructor removes the temporary file unless it was put in place.
struct output_file {
    std::string target;                    // the output's name
    own_file_kinds kinds;                  // what it may replace besides an empty file
    std::string temp_name;                 // the temporary file; empty before it is made and once gone
    bool created = false;                  // a temporary file was made
    bool in_place = false;                 // it has taken the target's name

    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&& other) noexcept;
    ~output_file();
};

// Judges `target` for an output that may replace `kinds` (judge_existing)
// and, when it is `none` or `own`, takes it as the name of `f`.
existing_file check_output(output_file& f, const std::string& target, const own_file_kinds& kinds);

// Creates the temporary file of a checked output beside its target (a name
// no file holds, kept within the file system's limit on a name's length by
// shortening the temporary name, never the target): its descriptor for
// writing, or -1 when it cannot be created.
int create_output(output_file& f);

// create_output with `out` writing into the temporary file; false when it
// cannot be created.
bool open_output_text(output_file& f, text_output& out);

enum class commit_result {
    done,    // the temporary file has the target's name
    taken,   // a file that is not the program's took the name during the run: left as it is
    failed,  // the rename failed: the target is as it was
};

// Puts the temporary file (written whole and closed) in place of the target.
// Unless done, the temporary file is removed.
commit_result commit_output(output_file& f);

// Removes the temporary file; the target stays as it was.
void discard_output(output_file& f);

// True when the plain file `name` (not a link) begins with `start`.
bool file_begins_with(const std::string& name, std::string_view start);
