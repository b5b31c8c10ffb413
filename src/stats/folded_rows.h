// SPDX-License-Identifier: Apache-2.0
// The input of the interval statistics: the distinct rows of counts of a
// table, each with the number of subjects that have it. The rows are kept
// in one canonical order (by number of ratings, then by their counts read
// as a word, category 1 first), so that every sum over them runs in the
// same order whatever the order of the subjects was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/sparse_rows.h"
#include "stats/numeric/wide_integer.h"

// Past this many categories times distinct rows, the sums over the rows
// for each category take the rows' cells and one term per block of rows
// with the same number of ratings instead of a term per row, and the
// jackknife's sums over the categories for each row the row's cells and
// the shared terms between them at once: their memory and time follow the
// cells. Below it they run over every row and category, in the order (and
// to the bits) they always had.
inline constexpr std::size_t many_category_rows = std::size_t{1} << 20;

// A cell of a row that is not 0.
struct rated_cell {
    std::int32_t category = 0;  // j, 0-based
    std::int64_t count = 0;     // x_ij, 1 or more
};
inline std::int64_t cell_key(const rated_cell& cell) { return cell.category; }
inline std::int64_t cell_value(const rated_cell& cell) { return cell.count; }

// One distinct row of counts and its multiplicity; its counts are its
// cells that are not 0 (`cells_of`).
struct folded_row {
    std::int64_t ratings = 0;          // n_i, the sum of `counts`
    __int128 squares = 0;              // the sum of x_ij squared (a row's ratings reach 2^53: up to 2^106)
    std::int64_t times = 0;            // the subjects that have this row, 1 or more
    std::size_t first_cell = 0;        // its cells that are not 0: cells[first_cell] to cells[end_cell - 1]
    std::size_t end_cell = 0;
};

// n_i^2 - sum_j x_ij^2 of a row: twice its disagreeing pairs of ratings.
inline double disagreeing(const folded_row& row) {
    return to_double(static_cast<__int128>(row.ratings) * row.ratings - row.squares);
}

struct folded_rows {
    int n_categories = 0;                     // q, as declared (unused categories included)
    std::vector<folded_row> rows;             // distinct, in the canonical order
    std::int64_t subjects = 0;                // N, the sum of `times`
    std::int64_t total = 0;                   // T, every rating
    std::vector<std::int64_t> category_total; // t_j
    std::int64_t paired_subjects = 0;         // the subjects with two or more ratings
    std::int64_t single_subjects = 0;         // the subjects with one rating
    bool paired_unanimous = true;             // every subject with two or more ratings uses one category
    std::vector<rated_cell> cells;            // the cells that are not 0, row by row, by category
};

// The cells of `row` (one of `f.rows`) that are not 0, by category.
inline std::span<const rated_cell> cells_of(const folded_rows& f, const folded_row& row) {
    return std::span<const rated_cell>(f.cells).subspan(row.first_cell, row.end_cell - row.first_cell);
}

// Folds the rows of counts `rows` (each of `n_categories` cells, all 0 or
// more) into distinct rows in the canonical order, with their totals.
folded_rows fold_rows(std::span<const std::span<std::int16_t>> rows, int n_categories);

// The same for rows given as whole numbers (tests, later inputs).
folded_rows fold_rows(const std::vector<std::vector<std::int32_t>>& rows, int n_categories);

// Rows of counts gathered one at a time, each given as its cells that are
// not 0 and the number of subjects that have it, without keeping a row
// twice: memory grows with the distinct rows only. The categories may be
// numbered in any way while gathering (an import numbers labels in the
// order it meets them); `fold_gathered` gives them their final numbers.
using row_gatherer = sparse_rows<rated_cell>;

// Adds `times` (1 or more) subjects whose row has the cells `cells`: each
// category at most once, counts 1 or more, in any order (the row is
// sorted by category in place). A row without cells is not added.
// Categories are numbered from 0, below 2^31.
void gather_row(row_gatherer& g, std::span<rated_cell> cells, std::int64_t times);

// The rows gathered as folded rows of `n_categories` categories in the
// canonical order, with category c of the gathering renumbered to
// `category_of[c]` (0-based and below `n_categories`, no two gathering
// categories given the same number; an empty span keeps the numbers, which
// must then be below `n_categories`). Releases the gatherer's memory as it
// goes.
folded_rows fold_gathered(row_gatherer&& g, int n_categories, std::span<const std::int32_t> category_of = {});

// The sum over the rows of weight x (value - mean)^2, where `values`
// holds one linearized term per row, `weights` the row's number of
// subjects (0 for a row left out) and the mean is taken with the same
// weights. The terms are summed in the rows' order.
double centred_squares(const std::vector<double>& weights, const std::vector<double>& values);

// The weights of every row: its number of subjects.
std::vector<double> row_weights(const folded_rows& rows);
