// SPDX-License-Identifier: Apache-2.0
// Signs that a table is being read otherwise than its maker meant: a first
// row of ratings taken for names, an identifier column taken for a rater,
// a long table taken for a wide one. They are gathered row by row as the
// table is read, in memory that stops growing for a column at its first
// repeated value, and judged once the table has been read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "import/csv_table.h"

// The values of one column, or of a pair of columns, until one repeats.
struct distinct_values {
    bool repeated = false;
    std::unordered_set<std::string> seen;  // emptied at the first repeat
};

// Takes `value` in; true while every value so far was different.
bool take_distinct(distinct_values& d, std::string_view value);

// What the wide layout's rater columns showed.
struct wide_signs {
    std::vector<std::size_t> columns;           // the rater columns, from 0
    std::vector<std::string> names;             // their header names, or "" without a header
    std::vector<distinct_values> values;        // per rater column
    std::vector<distinct_values> pairs;         // per pair (a, b) of rater columns, a before b
    std::vector<std::size_t> live_values;       // the columns whose values have not repeated yet
    std::vector<std::size_t> live_pairs;        // the pairs that have not repeated and share no label yet
    std::vector<std::size_t> pair_first;        // per pair: its first column
    std::vector<std::size_t> pair_second;       // and its second
    std::vector<std::uint32_t> labels_used;     // per rater column: the label numbers it holds, as bits
                                                // (the code form has at most 25 labels)
    bool labels_known = true;                   // labels_used holds every rating (not in the count form)
    std::int64_t rows = 0;                      // rows read
    bool judge_columns = true;                  // false when --rater-columns named them
    bool settled = false;                       // no sign can come any more: rows are only counted
};

// Sets up the watch of `columns` (header names in `names`).
wide_signs start_wide_signs(std::vector<std::size_t> columns, std::vector<std::string> names, bool judge_columns);

// Takes one row in. In the code form `codes` holds each rater column's
// code (its label's number + 1, 0 for no rating); in the count form
// (`count_form`) there are none, and the labels of the columns are not
// compared.
void take_wide_row(wide_signs& s, const table_row& row, std::span<const std::uint16_t> codes, bool count_form);

// A sign found, as the end of a message after "Table 'x' ".
struct reading_doubt {
    std::string text;
};

// The signs of the columns, judged once every row is in, in the code form
// only: the first found, in the order a column with a different value in
// every row (an identifier), two columns that share no label and never
// give the same pair of values twice while the first repeats its values
// (a long table), both only with 10 rows or more; then, with three rater
// columns or more, a column with ratings that shares no label with any
// other.
std::optional<reading_doubt> judge_wide_columns(const wide_signs& s);

// Whether the first row's cells, all of them, are ratings in the eyes of
// the rest of the table: each is a missing marker or occurs below it
// (`occurs_below`), and not all of them are missing markers.
template <typename Occurs, typename Missing>
bool first_row_looks_like_ratings(const std::vector<std::string_view>& cells, Occurs occurs_below,
                                  Missing is_missing) {
    bool any_rating = false;
    for (std::string_view cell : cells) {
        if (is_missing(cell)) continue;
        if (!occurs_below(cell)) return false;
        any_rating = true;
    }
    return any_rating;
}

// The message's end for a first row that looks like ratings.
std::string first_row_doubt(const std::vector<std::string_view>& cells);
