// SPDX-License-Identifier: Apache-2.0
// The statistics of the results section (the many-rater kappa of each
// category and overall, for any numbers of ratings per subject, their null
// standard errors, critical ratios and one-sided p-values, Po and Pe)
// computed in double precision from folded rows, for a table analysed
// without a data file. The formulas are those of stats/kappa.h without its
// 32-bit stores; sums of whole numbers are formed exactly (in 128 bits),
// every other sum runs over the rows in their canonical order, with the
// terms that depend only on a row's number of ratings grouped by it, so
// that the same table gives the same bits in any row order and on every
// platform.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "stats/kappa.h"

struct folded_rows;

struct direct_results {
    kappa_status status = kappa_status::defined;
    int n_categories = 0;             // k, unused categories included
    std::vector<double> proportion;   // p_j = t_j / T
    // Element j < k: category j; element k: overall.
    std::vector<double> kappa;        // kappa_j (0 for a category nobody used) and kappa
    std::vector<double> se0;          // s_j (0 for a category nobody used) and s
    std::vector<double> z;            // kappa / s; 0 where s is not above 0
    std::vector<double> p;            // the upper tail at |z|, floored at 1e-9; 1 where s is not above 0
    double mean_ratings = 0;          // M = T / N
    double harmonic_ratings = 0;      // H = N / sum 1/n_i
    double sum_pq = 0;                // S1 = sum_j p_j q_j
    double po = 0;                    // kappa S1 + Pe
    double pe = 0;                    // 1 - S1
};

// The statistics of `rows` (N subjects, each with one rating or more).
// `status` is `one_category` when a category holds every rating,
// `one_rating_each` when every subject has one rating, `undefined` when a
// divisor or a square root's argument is not positive or a number is not
// finite; the values must then not be used.
direct_results compute_direct_kappa(const folded_rows& rows);

// The floor of the p-values, and whether `p` stands on it (shown as "<").
inline constexpr double direct_p_floor = 1e-9;
inline bool on_p_floor(double p) { return p <= direct_p_floor; }
