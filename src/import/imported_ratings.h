// SPDX-License-Identifier: Apache-2.0
// What an import makes of a table: the ratings of its data file (codes or
// counts, the categories, raters and subjects named), or the folded rows
// of a table analysed directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_options.h"
#include "datafile/data_limits.h"
#include "stats/folded_rows.h"
#include "stats/rater_rows.h"

// A subject of the table: its identifier (empty without one) and the line
// on which its row, or its first row, begins.
struct imported_subject {
    std::string id;
    std::int64_t line = 0;
};

// The subjects without a rating that the data file names one by one; it
// counts the others.
inline constexpr std::size_t max_named_left_out = 5500;

// A table that is analysed without a data file: its subjects' counts
// folded, and what the report says of it.
struct direct_analysis {
    folded_rows rows;                 // counts by category, in the order of `categories`
    std::string reason;               // why the table is analysed directly
    std::int64_t subjects = 0;        // the subjects with a rating
    std::int64_t least_ratings = 0;   // the fewest and the most ratings of one subject
    std::int64_t most_ratings = 0;
    // The ratings by rater, raters sorted by name (so that the order of the
    // rows changes nothing): kept for 25 raters or fewer, and with
    // --per-rater for any number.
    bool has_raters = false;
    rater_rows raters;
    std::vector<std::string> rater_names;  // in the order of `raters`
};

// The ratings ready for the data file, or a table analysed directly.
struct imported_ratings {
    table_layout layout = table_layout::wide;
    bool direct = false;                  // analysed directly: `analysis` holds it, no data file
    direct_analysis analysis;
    bool contingency = false;             // crosstab: the contingency form, `table` its counts
    std::vector<std::int64_t> table;      // row (rater one) by column (rater two), categories in order
    std::vector<std::string> categories;  // category 1, 2, ... in their order
    std::vector<std::string> raters;      // rater names (wide layout with a header, long layout)
    std::vector<std::int64_t> rater_columns;   // wide layout: each rater's column, from 1
    bool rater_names = false;                  // `raters` holds names (else columns name them)
    bool subject_ids = false;                  // subjects have identifiers (else lines name them)
    std::vector<imported_subject> subjects;    // the subjects kept, in the data file's order
    std::vector<imported_subject> left_out;    // the first max_named_left_out subjects without any rating
    std::int64_t left_out_unnamed = 0;         // the subjects without any rating after those
    bool count_form = false;                   // the count form (more than 25 raters), else the code form
    int header_raters = 0;                     // RATERS of the data file
    // The data, row by row: code form, one code per rater (0 for none);
    // count form, one count per category.
    std::vector<std::uint16_t> cells;
    // What each value of `cells` stands for in the data file: in the code
    // form the codes are those of the reading, which knows the order of the
    // categories only at its end, and code c is category code_number[c]
    // (code_number[0] = 0, no rating); in the count form each value stands
    // for itself.
    std::vector<std::uint16_t> code_number;
    std::int64_t ratings = 0;        // ratings read
    std::int64_t missing_cells = 0;  // cells that held no rating
    std::size_t rater_count = 0;     // raters of the table (0 where a layout does not know them)
    bool raters_known = true;        // false in the counts layout
};

// All the subjects without any rating, named or counted.
inline std::int64_t left_out_count(const imported_ratings& r) {
    return static_cast<std::int64_t>(r.left_out.size()) + r.left_out_unnamed;
}

// A table analysed without a data file, with what its report names.
struct direct_table {
    imported_ratings imported;  // direct: its analysis, categories, raters and counts
    std::string table_name;     // RATINGS as the command line named it
    std::string title;          // --title, or the file name of RATINGS
};
