// SPDX-License-Identifier: Apache-2.0
// Standard errors that do not assume kappa = 0, by linearization over
// subjects, and confidence intervals for the kappas of the results section
// and for the other agreement coefficients. The derivation is in
// docs/intervals.md.
#pragma once

#include <cstdint>
#include <vector>

#include "stats/confidence_interval.h"

struct kappa_results;
struct run_context;
struct subject_cells;

struct agreement_intervals {
    double level = 95;                 // percent
    int df = 0;                        // degrees of freedom of the kappas, AC1 and Brennan-Prediger: N - 1
    double t = 0;                      // their interval factor, interval_factor(df, level)
    std::int64_t ratings = 0;                     // T, every rating
    std::vector<std::int64_t> category_ratings;   // t_j
    std::vector<estimate> category;    // kappa_j, one per category
    estimate overall;                  // the overall kappa
    estimate gwet_ac1;
    estimate brennan_prediger;
    estimate krippendorff_alpha;
};

// The linearized standard errors of the per-category and overall kappas,
// computed in double from the counts, and their intervals at `level`
// percent, centred on the stored kappas of `classic` (whose status must be
// `defined`). Fills `category` and `overall`, and `level`, `df`, `t` and
// the rating counts.
void kappa_intervals(const subject_cells& cells, const kappa_results& classic, double level,
                     agreement_intervals& out);

// Everything above and the other coefficients (stats/other_coefficients.h)
// for the counts of `ctx`. Changes nothing of `classic`.
agreement_intervals compute_agreement_intervals(const run_context& ctx, const kappa_results& classic,
                                                double level);
