// SPDX-License-Identifier: Apache-2.0
// The count matrix as the interval statistics read it: the distinct rows
// of subjects, each with the number of subjects that have it, its number
// of ratings and the cells that are not 0, all in double.
#pragma once

#include <cstdint>
#include <vector>

struct run_context;

// One cell of a row that holds ratings.
struct rated_cell {
    int category;  // 0-based
    double count;  // x_ij, 1 or more
};

// Row r stands for `times[r]` subjects with the same counts; every sum over
// subjects is a sum over rows weighted by `times`.
struct subject_cells {
    int n_categories = 0;                  // q, CATEGORIES as declared
    double subjects = 0;                   // N, the sum of `times`
    std::vector<double> times;             // the subjects that have row r
    std::vector<double> ratings;           // n_i of row r
    std::vector<double> squares;           // the sum over j of x_ij squared, of row r
    std::vector<std::uint32_t> first;      // row r's cells are cells[first[r]] to cells[first[r + 1] - 1]
    std::vector<rated_cell> cells;         // every cell that is not 0, row by row
    std::vector<double> category_total;    // t_j
    double total = 0;                      // T, every rating
    double chance_disagreement = 0;        // 1 - sum over j of (t_j / T) squared, from exact integers
};

// Reads the counts of `ctx` once, folding subjects with the same counts
// into one row. Every count fits a double exactly, and so does every sum
// formed here (at most 11000 cells of 32767).
subject_cells read_subject_cells(const run_context& ctx);
