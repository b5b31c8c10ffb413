// SPDX-License-Identifier: Apache-2.0
// Writing a file so that no reader ever sees it half-written: the text goes
// to a new temporary file in the same directory, which then takes the
// place of the file by a rename (whether a name and an open file are one
// file is names_open_file of run/platform_files.h).
#pragma once

#include <string>

#include "run/text_output.h"

// A file being written in place of `target`. The destructor removes the
// temporary file unless commit_replacement has put it in place.
struct file_replacement {
    std::string target;      // the file to make or replace
    std::string temp_name;   // the temporary file, beside it; empty once gone
    text_output out;         // writes into the temporary file

    file_replacement() = default;
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;
    ~file_replacement();
};

// Creates the temporary file beside `target` (a name that no file holds,
// with the permissions a new file gets) and opens `r.out` on it; false
// when it cannot be created.
bool open_replacement(file_replacement& r, const std::string& target);

// Writes out and closes the temporary file and renames it to the target;
// false, with the temporary file removed and the target untouched, when a
// write, the close or the rename failed.
bool commit_replacement(file_replacement& r);
