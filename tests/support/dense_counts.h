// SPDX-License-Identifier: Apache-2.0
// A folded row's counts written out in full, for comparing rows in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/folded_rows.h"

// The counts of `row` (one of `f.rows`), one per category.
inline std::vector<std::int64_t> counts_of(const folded_rows& f, const folded_row& row) {
    std::vector<std::int64_t> counts(static_cast<std::size_t>(f.n_categories), 0);
    for (const rated_cell& cell : cells_of(f, row)) counts[static_cast<std::size_t>(cell.category)] = cell.count;
    return counts;
}
