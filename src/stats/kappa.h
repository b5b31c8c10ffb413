// SPDX-License-Identifier: Apache-2.0
// The many-rater kappa statistics of a count matrix.
#pragma once

#include <cstdint>
#include <span>

#include "base/work_arrays.h"

// Whether the statistics are defined for the count matrix.
enum class kappa_status {
    defined,
    one_category,     // some category holds every rating
    one_rating_each,  // every subject has exactly one rating
    undefined,        // a divisor or a square-root argument was not positive
};

// The statistics of one run. Element k (the number of categories) of
// `kappa` and `se0` holds the overall value.
struct kappa_results {
    float_vector proportion;      // p_j, the share of category j in all ratings
    float_vector disagreement;    // Q_j, the within-subject disagreement sum
    float_vector imbalance_term;  // R_j, zero when all subjects have equal ratings
    float_vector kappa;           // kappa_j and kappa
    float_vector se0;             // null standard errors s_j and s
    float mean_ratings = 0;       // M
    float harmonic_ratings = 0;   // H
    float sum_pq = 0;             // S1 = sum of p_j (1 - p_j)
    float sum_pq_qp = 0;          // S2 = sum of p_j (1 - p_j) ((1 - p_j) - p_j)
    float sum_imbalance = 0;      // SR = sum of R_j
    kappa_status status = kappa_status::defined;
};

// Computes the statistics of the count matrix `rows` (one row of
// `n_categories` counts per subject), every stored value rounded to a
// 32-bit float from extended-precision intermediates. When `status` is not
// `defined`, the values are incomplete and must not be used.
kappa_results compute_kappa(std::span<const std::span<std::int16_t>> rows, std::int16_t n_categories);

// compute_kappa over the extended type `Extended`: long double (only where it
// is the x87 format) or soft_extended. The program uses the type of
// stats/numeric/extended.h; the tests compare the two.
template <class Extended>
kappa_results compute_kappa_over(std::span<const std::span<std::int16_t>> rows, std::int16_t n_categories);
