// SPDX-License-Identifier: Apache-2.0
// An estimate with its standard error and confidence interval, and the
// Student t quantile that the intervals use.
#pragma once

#include <string_view>

// Why a number of an estimate is missing, or why its interval is degenerate.
enum class estimate_note {
    none,
    zero_width,              // standard error 0: the interval is the estimate itself
    unused_category,         // nobody used the category: no standard error, no interval
    no_chance_disagreement,  // chance agreement pe = 1: the coefficient is undefined
    too_few_subjects,        // fewer than two subjects with two or more ratings
    not_computable,          // the numbers overflow or lose all meaning for these data
};

// One estimate. `has_value` false: nothing is known; `has_se` false: no
// standard error and no interval. `note` gives the reason for either, or
// marks an interval of zero width.
struct estimate {
    bool has_value = false;
    double value = 0;
    bool has_se = false;
    double se = 0;
    double lower = 0;  // the interval, clipped to [-1, 1]
    double upper = 0;
    int df = 0;        // degrees of freedom of the t quantile
    estimate_note note = estimate_note::none;
};

// The quantile of Student's t distribution with `df` degrees of freedom
// (1 or more) at `probability` (between 0 and 1); NaN when it cannot be
// computed. Never throws.
double t_quantile(int df, double probability);

// The factor of a two-sided interval at `level` percent:
// t_quantile(df, (1 + level / 100) / 2).
double interval_factor(int df, double level);

// The estimate `value` with the standard error `se` and the interval
// value +/- t x se, clipped to [-1, 1], for the factor `t` of
// interval_factor(df, level). A non-finite value, standard error or factor
// gives an estimate without them, noted not_computable; a standard error
// of 0 gives an interval of zero width, noted zero_width.
estimate interval_estimate(double value, double se, int df, double t);

// An estimate with a value but without a standard error, for `note`.
estimate value_only(double value, estimate_note note);
// An estimate with nothing known, for `note`.
estimate undefined_estimate(estimate_note note);

// The reason for `note` in a few words, "" for none.
std::string_view note_text(estimate_note note);
