// SPDX-License-Identifier: Apache-2.0
// The subject bootstrap of every estimate of the interval section
// (docs/intervals.md, section 17): B replicates, each a resampling of the
// subjects with replacement (stats/resampling.h), the estimates computed
// again on each, and the percentile and BCa intervals of each estimate
// (stats/bootstrap_interval.h) from those replicates and from the jackknife
// over the distinct rows, every value from the sums of
// stats/point_estimates.h.
//
// The resampled rows are the rows of ratings by rater when the raters are
// known (they are finer: several of them can fold into one row of counts),
// so that the counts and the raters of a replicate come from the same
// subjects; otherwise, and for more than 25 raters (whose Cohen's and
// Conger's kappas are undefined), the rows of counts. Replicate b is drawn from
// replicate_stream(seed, b) alone, and the replicates are reduced in the
// order b = 0, 1, 2, ...: the results depend on the data and the settings
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stats/bootstrap_interval.h"
#include "stats/bootstrap_record.h"
#include "stats/folded_rows.h"
#include "stats/point_estimates.h"
#include "stats/rater_rows.h"

struct agreement_intervals;

struct bootstrap_settings {
    int replicates = 0;     // B, 0 or more
    std::uint64_t seed = 0;
    double level = 95;      // percent
    // The categories' kappas are shown (with --json, or for three
    // categories or more): otherwise their intervals are not computed.
    bool category_intervals = true;
};

// The interval section of the table `counts` (with `raters`, the same
// subjects' ratings by rater, or none) as a run computes it: the kappas,
// the other coefficients, and Cohen's or Conger's kappa (undefined without
// raters). A category nobody used shows 0, as the results section gives it.
// This is the engine's one call for every estimate and interval of a table
// of rows (the coverage benchmark's).
agreement_intervals table_intervals(const folded_rows& counts, const rater_rows* raters, double level);

// Every estimate of `full`, as the interval section holds them: the kappa
// of each category, then the others in the order of
// stats/estimate_list.h (bootstrap_estimate); empty where it is
// undefined: a kappa of a category that holds no rating or every rating, a
// value that is not finite, Cohen's and Conger's kappas without raters.
std::vector<std::optional<double>> recorded_estimates(const agreement_intervals& full);

// For each row of `raters`, the index of its row of counts in `counts`.
// Throws std::invalid_argument when the two do not hold the same subjects
// (a row of ratings without its row of counts, or the multiplicities of a
// row of counts not the sum of those of its rows of ratings).
std::vector<std::size_t> count_rows_of(const folded_rows& counts, const rater_rows& raters);

// The replicates and jackknife values of the estimates kept (those the
// table defines and the run shows): memory B x the estimates kept, and
// the jackknife's (stats/point_estimates.h) that follows the rows' cells.
struct bootstrap_values {
    std::size_t resampled_rows = 0;     // the distinct rows resampled
    bool rater_rows_resampled = false;  // those rows are rows of ratings by rater
    std::vector<bool> kept;             // kept[e]: estimate e's replicates and jackknife are stored
    // replicates[e][b]: estimate e in replicate b, NaN where undefined;
    // empty for an estimate not kept.
    std::vector<std::vector<double>> replicates;
    // undefined[e]: the replicates in which estimate e is undefined, for
    // every estimate.
    std::vector<std::int64_t> undefined;
    // estimates[e]: estimate e of the table itself, from the same sums as
    // the replicates (the values recorded_estimates takes from table_intervals).
    std::vector<std::optional<double>> estimates;
    // The jackknife: estimate e without one subject of resampled row i,
    // weighted by the row's multiplicity (jackknife_of).
    leave_one_out_values leave_one_out;
};

// What the column of a category refers to, formed when it is read: each
// group's shared value, and where the sums are grouped
// (leave_one_out_values::group_times) the subjects of the group's rows
// without a rating in the category.
struct jackknife_shared {
    std::vector<double> values;
    std::vector<std::int64_t> weights;
};

// The jackknife values of kept estimate `e`, for bootstrap_interval;
// `shared` holds what the column refers to and must outlive it.
jackknife_column jackknife_of(const leave_one_out_values& v, std::size_t e, jackknife_shared& shared);

// The replicates of `counts` (and `raters`, which must hold the same
// subjects, or none) by `settings`, and the jackknife, of the estimates
// the table defines and `wanted` sets (empty: all of them). Every value
// comes from the sums of stats/point_estimates.h: a replicate's are summed
// from its multiplicities, O(rows + k) after its draws, and each
// leave-one-out value is the table's sums less one subject's terms, so
// that the jackknife needs no limit on the rows.
bootstrap_values bootstrap_replicates(const folded_rows& counts, const rater_rows* raters,
                                      const bootstrap_settings& settings, const std::vector<bool>& wanted = {});

// The bootstrap intervals of every estimate of `full` (the interval
// section of `counts`, and of `raters` when given), centred on its values
// (an estimate `full` leaves undefined has none; the others are taken from
// the sums of the replicates, which give the same doubles).
bootstrap_results subject_bootstrap(const folded_rows& counts, const rater_rows* raters,
                                    const agreement_intervals& full, const bootstrap_settings& settings);
