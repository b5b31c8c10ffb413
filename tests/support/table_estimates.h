// SPDX-License-Identifier: Apache-2.0
// The references the bootstrap's and the jackknife's sums are checked
// against: a table's estimates computed anew by the functions of the
// interval section, and a table with other multiplicities of its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stats/agreement_intervals.h"
#include "stats/folded_rows.h"
#include "stats/interval_record.h"
#include "stats/rater_rows.h"

// Every estimate of the table `counts` (with `raters`, the same subjects'
// ratings by rater, or none), in the order of stats/point_estimates.h,
// computed by the functions of the interval section on the whole table
// (table_intervals, with their standard errors); empty where it is
// undefined: a kappa of a category that holds no rating or every rating, a
// value that is not finite, Cohen's and Conger's kappas without raters,
// every estimate of a table without subjects.
std::vector<std::optional<double>> table_estimates(const folded_rows& counts, const rater_rows* raters,
                                                   double level);

// The interval record of a classic run of the folded counts `rows` whose
// classic statistics are `classic`: kappa_intervals and the other
// coefficients, as the run's analysis fills it.
agreement_intervals compute_agreement_intervals(const folded_rows& rows, const kappa_results& classic,
                                                double level);

// The rows of `base` with the multiplicities `times` (one per row, 0 or
// more) in place of theirs: the rows of 0 subjects dropped, the others kept
// in their order (still the canonical one), every total counted again.
folded_rows with_times(const folded_rows& base, std::span<const std::int64_t> times);
rater_rows with_times(const rater_rows& base, std::span<const std::int64_t> times);
