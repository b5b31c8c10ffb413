// SPDX-License-Identifier: Apache-2.0
#include "import/data_file_forms.h"

#include <algorithm>
#include <numeric>

namespace table_import {

void finish_code_form(imported_ratings& r, std::vector<std::uint16_t>& codes, std::size_t raters,
                      const std::vector<std::uint16_t>& category) {
    r.count_form = false;
    // Slot 0 stays 0, so a missing rating is written as 0; with `category` {2, 1} the table
    // becomes {0, 2, 1} and a cell of 1 is written as 2.
    r.code_number.assign(category.size() + 1, 0);
    std::copy(category.begin(), category.end(), r.code_number.begin() + 1);
    r.header_raters = static_cast<int>(raters);
    r.cells = std::move(codes);
}

void finish_count_form(imported_ratings& r, const message_start& m, std::int64_t most_ratings) {
    if (most_ratings < 2) fail_table(m, "has no subject with 2 ratings, kappa needs them");
    r.count_form = true;
    r.header_raters = static_cast<int>(most_ratings);
    // The writer looks up each count here, so a count above max_code_form_raters would index past
    // the end.
    r.code_number.resize(max_code_form_raters + 1);
    std::iota(r.code_number.begin(), r.code_number.end(), std::uint16_t{0});
}

}  // namespace table_import
