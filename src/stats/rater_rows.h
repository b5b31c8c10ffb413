// SPDX-License-Identifier: Apache-2.0
// The ratings of identified raters: each subject's ratings as pairs of a
// rater and a category, subjects with the same pairs folded into one
// distinct row with the number of subjects that have it. The rows are kept
// in one canonical order (by number of ratings, then by their pairs read
// as a word, rater first), so that every sum over them runs in the same
// order whatever the order of the subjects was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/sparse_rows.h"

// One rating of a subject: who gave it and into which category.
struct rater_cell {
    std::int32_t rater = 0;     // g, 0-based
    std::int32_t category = 0;  // k, 0-based
};
inline std::int64_t cell_key(const rater_cell& cell) { return cell.rater; }
inline std::int64_t cell_value(const rater_cell& cell) { return cell.category; }

// One distinct row of ratings and its multiplicity.
struct rater_row {
    std::size_t first_cell = 0;  // its ratings: cells[first_cell] to cells[end_cell - 1], by rater
    std::size_t end_cell = 0;
    std::int64_t times = 0;      // the subjects that have this row, 1 or more
};

struct rater_rows {
    int n_raters = 0;                // r, raters without a rating included
    int n_categories = 0;            // q, as declared (unused categories included)
    std::vector<rater_row> rows;     // distinct, in the canonical order
    std::vector<rater_cell> cells;   // row by row, by rater; a rater at most once in a row
    std::int64_t subjects = 0;       // N, the sum of `times`
};

// The ratings of `row` (one of `f.rows`), by rater.
inline std::span<const rater_cell> cells_of(const rater_rows& f, const rater_row& row) {
    return std::span<const rater_cell>(f.cells).subspan(row.first_cell, row.end_cell - row.first_cell);
}

// Rows of ratings gathered one at a time, without keeping a row twice:
// memory grows with the distinct rows only. Raters and categories may be
// numbered in any way while gathering (an import numbers them in the order
// it meets them); `fold_rater_rows` gives them their final numbers.
using rater_gatherer = sparse_rows<rater_cell>;

// Adds `times` (1 or more) subjects whose ratings are `cells`: each rater
// at most once, in any order (the row is sorted by rater in place). A row
// without cells is not added. Raters and categories are numbered from 0,
// below 2^31.
void gather_rater_row(rater_gatherer& g, std::span<rater_cell> cells, std::int64_t times);

// The rows gathered, in the canonical order, for `n_raters` raters and
// `n_categories` categories, with rater g of the gathering renumbered to
// `rater_of[g]` and category c to `category_of[c]` (an empty span keeps
// the numbers, which must then be below the counts). No two gathering
// numbers may be given the same final number. Releases the gatherer's
// memory as it goes.
rater_rows fold_rater_rows(rater_gatherer&& g, int n_raters, int n_categories,
                           std::span<const std::int32_t> rater_of = {},
                           std::span<const std::int32_t> category_of = {});

// The rows of codes `codes`, `n_raters` codes a row (0 for no rating, c
// from 1 to `n_categories` for a rating in category c), row i standing for
// `times[i]` subjects (0 or more; a row of 0 subjects or without a rating
// is left out), folded. `codes` holds `n_raters` codes for each entry of
// `times`; no code may be below 0 or above `n_categories` (they are not
// checked here; the caller checks them).
rater_rows rater_rows_of_codes(std::span<const std::int16_t> codes, std::span<const std::int64_t> times,
                               int n_raters, int n_categories);
