// SPDX-License-Identifier: Apache-2.0
// The count matrix as the interval statistics read it: per subject its
// number of ratings and the cells that are not 0, all in double.
#pragma once

#include <cstdint>
#include <vector>

struct run_context;

// One cell of a subject that holds ratings.
struct rated_cell {
    int category;  // 0-based
    double count;  // x_ij, 1 or more
};

struct subject_cells {
    int n_categories = 0;                  // q, CATEGORIES as declared
    std::vector<double> ratings;           // n_i, per subject
    std::vector<double> squares;           // the sum over j of x_ij squared, per subject
    std::vector<std::uint32_t> first;      // subject i's cells are cells[first[i]] to cells[first[i + 1] - 1]
    std::vector<rated_cell> cells;         // every cell that is not 0, subject by subject
    std::vector<double> category_total;    // t_j
    double total = 0;                      // T, every rating
    double chance_disagreement = 0;        // 1 - sum over j of (t_j / T) squared, from exact integers
};

// Reads the counts of `ctx` once. Every count fits a double exactly, and
// so does every sum formed here (at most 11000 cells of 32767).
subject_cells read_subject_cells(const run_context& ctx);
