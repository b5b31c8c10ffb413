// SPDX-License-Identifier: Apache-2.0
// The normal quantile, and the percentile and BCa (bias-corrected and
// accelerated) bootstrap intervals of one estimate from its bootstrap
// replicates and its jackknife leave-one-out values (docs/intervals.md,
// section 16).
//
// With B replicates of which B' are defined ("kept"), alpha = 1 - level/100
// and theta the estimate:
//
// - left_out = B - B'. When left_out > B / 10 both intervals are missing.
// - Percentile: the kept replicates sorted; the limits are the order
//   statistics (1-based) k_lo = floor((B' + 1) alpha / 2) and
//   k_hi = floor((B' + 1) (1 - alpha / 2)); missing when k_lo < 1 or
//   k_hi > B'. These two products, and B' alpha / 2 below, are taken from
//   the decimal level: a product within 1e-6 below a whole number counts as
//   that number, so that 90% of 19 replicates gives k_lo = 1 although the
//   double 1 - 0.9 is a hair under 0.1.
// - BCa (Efron 1987):
//     z0 = Phi^-1((#{theta* < theta} + #{theta* = theta} / 2) / B'),
//     a  = sum_i w_i d_i^3 / (6 (sum_i w_i d_i^2)^(3/2)),  d_i = mean - theta_(i),
//          mean = sum_i w_i theta_(i) / sum_i w_i  (a = 0 when sum w d^2 = 0),
//     alpha1 = Phi(z0 + (z0 + z_lo) / (1 - a (z0 + z_lo))),  z_lo = Phi^-1(alpha / 2),
//     alpha2 = Phi(z0 + (z0 + z_hi) / (1 - a (z0 + z_hi))),  z_hi = Phi^-1(1 - alpha / 2),
//   the limits the order statistics floor((B' + 1) alpha1) and
//   floor((B' + 1) alpha2) (no allowance here: alpha1 and alpha2 are not
//   decimal). theta_(i) is the estimate without one subject of distinct row
//   i, w_i the subjects that have that row. Missing, in this order of
//   precedence: left_out too large; B' alpha / 2 < 1; every replicate
//   equal; every replicate on one side of theta (z0 infinite); a
//   leave-one-out value undefined; an order statistic outside 1..B' (also
//   when 1 - a (z0 + z) <= 0, where the adjusted level has passed 0 or 1).
// "Equal" above, and the estimate inside an interval, are taken up to a
// relative tie_tolerance: values equal as exact numbers come out of
// different sums of the same terms and can differ in their last bits.
// Phi is the program's normal_cdf (stats/numeric/normal_tail.h), Phi^-1 normal_quantile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr double tie_tolerance = 1e-12;

// The quantile of the standard normal distribution at p, 0 < p < 1, by
// Wichura's algorithm AS 241 (PPND16, Applied Statistics 37, 1988): relative
// error about 1e-16. NaN for p outside (0, 1) or NaN.
double normal_quantile(double p);

// Why a bootstrap interval is missing.
enum class bootstrap_note {
    none,
    too_many_left_out,         // more than 10% of the replicates undefined
    too_few_for_level,         // too few kept replicates for the level's tails
    every_replicate_equal,     // BCa: every kept replicate the same value
    one_side_of_estimate,      // BCa: every replicate above, or every one below, the estimate
    leave_one_out_undefined,   // BCa: a jackknife value undefined
    adjusted_limit_outside,    // BCa: an adjusted order statistic outside 1..B'
    level_out_of_range,        // the level is not strictly between 0 and 100
    estimate_undefined,        // the estimate itself is not a finite number
};

// The reason for `note` in a few words, "" for none.
std::string_view bootstrap_note_text(bootstrap_note note);


// A leave-one-out value of the jackknife: the estimate without one subject
// of a distinct row, and the number of subjects that have that row.
struct leave_one_out_value {
    std::optional<double> value;  // empty (or not finite): undefined
    std::int64_t times = 1;
};

struct bootstrap_intervals {
    std::int64_t kept = 0;      // B', the defined replicates
    std::int64_t left_out = 0;  // B - B'

    bool has_percentile = false;
    double percentile_lower = 0;
    double percentile_upper = 0;
    bootstrap_note percentile_note = bootstrap_note::none;
    bool percentile_excludes_estimate = false;  // the estimate lies outside [lower, upper]

    bool has_bca = false;
    double bca_lower = 0;
    double bca_upper = 0;
    bootstrap_note bca_note = bootstrap_note::none;
    bool bca_excludes_estimate = false;

    // The BCa constants, when they were reached (has_constants).
    bool has_constants = false;
    double z0 = 0;
    double acceleration = 0;
};

// The notes of the two intervals, as the report and the JSON give them:
// why one is missing (one text when both are missing for the same reason;
// none when the estimate itself is undefined, whose own note says why),
// prefixed "percentile: " or "BCa: " when only one is concerned, and
// which of them exclude the estimate.
std::vector<std::string> bootstrap_note_texts(const bootstrap_intervals& b);

// The jackknife values of one estimate over the distinct rows 0, 1, ...,
// rows - 1 (rows = times.size()), row i weighted by times[i]: the rows in
// `own_rows` (ascending) have the values `own_values` of their own; every
// other row i has shared[group[i]], the value of its group (rows that
// leave the estimate the same value). NaN: undefined. Where
// `group_weight` is given (one per group: the subjects of the group's rows
// that are not in `own_rows`), the acceleration's sums take the own rows
// one by one, then each group at once, in O(own rows + groups) instead of
// O(rows): the same sums, in another order.
struct jackknife_column {
    std::span<const std::int64_t> times;
    std::span<const std::size_t> own_rows;
    std::span<const double> own_values;
    std::span<const std::uint32_t> group;
    std::span<const double> shared;
    std::span<const std::int64_t> group_weight;
};

// The two intervals of `estimate` at `level` percent from its `replicates`
// (a non-finite one is undefined) and its jackknife `leave_one_out` values
// over the distinct rows (no row: no BCa, as for an undefined value). The
// acceleration's sums run over the rows in their order, or grouped where
// the column gives its groups' weights. Never throws other
// than std::bad_alloc.
bootstrap_intervals bootstrap_interval(double estimate, std::span<const double> replicates,
                                       const jackknife_column& leave_one_out, double level);
