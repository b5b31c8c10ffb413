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

// The settings of an import, as the command line's options give them. A
// column is named by a header name or by its number from 1.
struct import_options {
    table_layout layout = table_layout::wide;  // --layout, or --long
    std::optional<std::string> id_column;      // --id: the subjects' identifiers
    std::optional<std::string> rater_column;   // --rater: the long layout's rater column
    std::optional<std::string> label_column;   // --label: the long layout's rating column
    std::optional<std::string> weight_column;  // --weight: the counts layout's subjects per row
    std::optional<std::vector<std::string>> rater_columns;  // --rater-columns A,B,3: the wide layout's raters
    bool header = false;                       // --header: the first row is names, whatever it looks like
    bool no_header = false;                    // --no-header: the first row is data
    char delimiter = 0;                        // --delimiter; 0: taken from the first line
    std::optional<std::vector<std::string>> missing;     // --missing, every value given; else the default markers
    std::optional<std::vector<std::string>> categories;  // --categories A,B,C: every category, in their order
    bool direct = false;                       // --direct: analysed without a data file
    bool per_rater = false;                    // --per-rater: every rating's rater kept, for the section of
                                               // each rater's agreement
};
