// SPDX-License-Identifier: Apache-2.0
// What an import is told about its table: the layout, the columns that
// hold the subject, the raters, the ratings or the weights, the header,
// the missing markers and the categories, and whether the table is
// analysed directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a table of ratings is laid out.
enum class table_layout {
    wide,      // a row per subject, a column per rater
    long_form, // a row per rating: subject, rater, category
    counts,    // a row per subject, a column per category holding its number of ratings
    crosstab,  // the square table of two raters: a row and a column per category
};

// The layout's name as --layout takes it.
std::string_view layout_name(table_layout layout);

// A column is named by a header name or by its number from 1.
struct import_options {
    table_layout layout = table_layout::wide;
    std::optional<std::string> id_column;      // the subjects' identifiers (--id)
    std::optional<std::string> rater_column;   // the long layout's rater (--rater)
    std::optional<std::string> label_column;   // the long layout's rating (--label)
    std::optional<std::string> weight_column;  // the counts layout's subjects per row (--weight)
    std::optional<std::vector<std::string>> rater_columns;  // the wide layout's rater columns (--rater-columns)
    bool header = false;                       // the first row is names, whatever it looks like (--header)
    bool no_header = false;                    // the first row is data (--no-header)
    char delimiter = 0;                        // 0: taken from the first line
    std::optional<std::vector<std::string>> missing;     // the missing markers, else the default ones
    std::optional<std::vector<std::string>> categories;  // every category, in their order
    bool direct = false;                       // analysed directly, without a data file
    bool per_rater = false;                    // every rating's rater is kept, for each rater's agreement
};
