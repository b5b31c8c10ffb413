// SPDX-License-Identifier: Apache-2.0
// Agreement of identified raters: Cohen's kappa for two raters, Conger's
// kappa for three or more, with linearized standard errors over subjects
// (Gwet, Handbook of Inter-Rater Reliability, 2014, as the R package
// irrCAC computes them for raw ratings); and what each rater adds to or
// takes from the panel's agreement. The formulas are in docs/intervals.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "stats/confidence_interval.h"

struct agreement_intervals;
struct rater_rows;

// The most raters whose pairs and whose Cohen's or Conger's kappa are
// computed.
inline constexpr int max_identified_raters = 25;

// Fills `cohen` and `conger` of `out` from `rows`, with intervals at
// `out.level` percent, and `out.raters`. Two raters: Cohen's kappa over
// the n_c subjects both rated, n_c - 1 degrees of freedom; Conger's kappa
// is undefined (two_raters_only). Three or more: Conger's kappa over every
// subject, N - 1 degrees of freedom; Cohen's is undefined (not_two_raters).
// More than max_identified_raters raters: both undefined (too_many_raters).
void rater_kappas(const rater_rows& rows, agreement_intervals& out);

// Both undefined because the raters are not known (the count form).
void raters_not_identified(agreement_intervals& out);

// Both undefined because the table's `raters` are more than
// max_identified_raters; `out.raters` is set to them.
void too_many_raters(agreement_intervals& out, int raters);

// One rater's part in the panel.
struct rater_summary {
    std::int64_t subjects = 0;                   // the subjects the rater rated
    std::vector<std::int64_t> category_ratings;  // the rater's ratings by category
    std::int64_t pairs = 0;      // the pairs the rater forms with another rater on the same subject
    std::int64_t agreeing = 0;   // those of them in which both gave the same category
    bool has_agreement = false;  // pairs > 0
    double agreement = 0;        // agreeing / pairs
    bool has_corrected = false;  // has_agreement and the pooled chance agreement below 1
    double corrected = 0;        // (agreement - pe) / (1 - pe), pe the pooled chance agreement
    bool has_kappa_without = false;  // the pooled kappa is defined without the rater
    double kappa_without = 0;        // the pooled (overall) kappa of the table without the rater
    double change = 0;               // kappa_without less the pooled kappa of the whole table
};

// Cohen's kappa of a pair of raters over the subjects both rated.
struct pair_kappa {
    std::int64_t shared = 0;  // the subjects both rated
    bool has_value = false;   // two shared subjects or more and chance agreement below 1
    double value = 0;
};

struct per_rater_results {
    std::vector<rater_summary> raters;  // one per rater, in the order of the raters' numbers
    double pooled_kappa = 0;            // the pooled kappa of the whole table as computed here
    bool has_pooled_kappa = false;
    bool has_pairs = false;             // the pairs below are computed (max_identified_raters or fewer)
    // Rater g > h: pairs[g (g - 1) / 2 + h].
    std::vector<pair_kappa> pairs;
};

// The pair (g, h), g != h, of `r` (has_pairs).
inline const pair_kappa& pair_of(const per_rater_results& r, int g, int h) {
    if (g < h) std::swap(g, h);
    return r.pairs[static_cast<std::size_t>(g) * static_cast<std::size_t>(g - 1) / 2 + static_cast<std::size_t>(h)];
}

// Every rater's line, in time proportional to the ratings: the sums of the
// pooled kappa are downdated by each rater's ratings rather than computed
// again. The pairs when `with_pairs` and there are max_identified_raters
// raters or fewer.
per_rater_results per_rater(const rater_rows& rows, bool with_pairs);
