// SPDX-License-Identifier: Apache-2.0
// The limits of a table that an import checks as it reads: those of the
// data file it may write and those of a direct analysis.
#pragma once

#include <cstddef>
#include <cstdint>

#include "import/table_messages.h"
#include "datafile/data_limits.h"

namespace table_import {

// The most categories of a direct analysis (its codes are 16 bits).
inline constexpr std::size_t max_direct_categories = 65534;

// The numbers that decide whether a table fits a data file, and why it is
// analysed directly when it does not.
struct table_size {
    std::int64_t subjects = 0;       // with a rating
    std::int64_t categories = 0;
    std::int64_t most_ratings = 0;   // of one subject
    bool count_form = false;         // its data file would be in the count form
    std::int64_t largest_count = 0;  // the largest count of one category of one subject (counts layout)
    bool raters_known = false;       // the table names its raters (wide and long layouts)
};

// Whether the rows read so far make a data file impossible: the limits a
// row can break (the fewest subjects is known only at the end).
inline bool past_limits(const table_size& size) {
    return size.subjects > max_subjects || size.subjects * size.categories > max_cells ||
           (size.count_form && size.most_ratings > max_code_form_raters) || size.largest_count > max_count;
}

// Ends the run: the table has `categories` categories, more than a data
// file or a direct analysis holds.
[[noreturn]] void fail_categories(const message_start& m, std::size_t categories);

}  // namespace table_import
