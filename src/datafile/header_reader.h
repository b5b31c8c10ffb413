// SPDX-License-Identifier: Apache-2.0
// The keyword header of the data file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct run_context;
struct text_input;

// Finds the TITLE line, reads TABLE, CATEGORIES, RATERS and SUBJECTS with
// their values, finds the DATA line and checks the size of the count
// matrix, echoing each accepted item into the report file. Returns with the
// data file at the start of the data; ends the run (fail_run) on the first
// check that fails.
void read_header(run_context& ctx);

// True when the file just opened starts like a table: its first two lines
// hold the same number (one or more) of commas, semicolons or tabs of one
// kind. Only what the first read brought into `in` is looked at.
bool starts_like_a_table(text_input& in);

// The category labels that an import's data file names in its comment
// lines ("Category 1 = anxiety", ...), when the file just opened begins
// with the import's marker line and the first read brought in all of them
// (category 1 first); otherwise none.
std::vector<std::string> labels_of_an_import(text_input& in);

// The same for its raters ("Rater 1 = R1", ...), rater 1 first.
std::vector<std::string> raters_of_an_import(text_input& in);
