// SPDX-License-Identifier: Apache-2.0
// The end of an import of a table analysed directly: its rows folded with
// the categories in their order, and its raters'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "import/imported_ratings.h"
#include "import/label_set.h"

namespace table_import {

// Ends the import of a table analysed directly: the rows gathered (their
// categories numbered as read) folded with the categories in their order
// (`category`, from order_categories: each number read's category from 1).
void finish_direct(imported_ratings& r, row_gatherer&& gathered, const std::vector<std::uint16_t>& category,
                   const label_set& labels, std::string reason, rater_gatherer* by_rater = nullptr);

// The cells (category, count) of a row of codes (label number + 1, 0 for
// none) into `cells`; gives how many.
inline std::size_t cells_of_codes(const std::uint16_t* codes, std::size_t raters, rated_cell* cells) {
    std::size_t used = 0;
    for (std::size_t k = 0; k < raters; ++k) {
        if (codes[k] == 0) continue;
        const std::int32_t c = static_cast<std::int32_t>(codes[k]) - 1;
        std::size_t i = 0;
        while (i < used && cells[i].category != c) ++i;
        if (i == used) {
            cells[used++] = {c, 1};
        } else {
            ++cells[i].count;
        }
    }
    return used;
}

}  // namespace table_import
