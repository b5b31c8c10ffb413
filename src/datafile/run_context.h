// SPDX-License-Identifier: Apache-2.0
// The record of a classic run's reading: the data file open, the report
// its echo is written to, the header values and the counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/text_input.h"
#include "base/text_output.h"
#include "base/work_arrays.h"

struct run_context {
    text_input in_file;     // the data file
    text_output out_file;   // the report file
    std::string out_name;   // the report file's name
    std::int16_t n_categories = 0;
    std::int16_t n_subjects = 0;
    std::int16_t n_raters = 0;
    std::int16_t table_type = 0;  // the data form, 1 to 4
    std::string title_text;  // the TITLE line as read, without its line end
    bool starts_like_table = false;  // the first line looks like a row of a CSV or TSV table
    std::vector<std::string> warnings;  // plain signs that the data file says other than was meant
    std::vector<std::string> labels;    // the categories' labels of an import's data file, or none
    int_matrix counts;      // n_subjects rows of n_categories cells, once read
    // With `keep_raters`, the codes of the code, pattern and contingency
    // forms as they are read: rows of n_raters codes (0 for no rating), row
    // i standing for rater_times[i] subjects.
    bool keep_raters = false;
    std::vector<std::int16_t> rater_codes;
    std::vector<std::int64_t> rater_times;
    std::vector<std::string> rater_names;  // the raters an import's data file names, or none
};

// Closes both files and releases the counts; safe to call again.
void close_run(run_context& ctx);
