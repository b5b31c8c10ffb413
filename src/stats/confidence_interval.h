// SPDX-License-Identifier: Apache-2.0
// An estimate with its standard error and confidence interval, and the
// Student t quantile that the intervals use.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Why a number of an estimate is missing, or why its interval is degenerate.
enum class estimate_note {
    none,
    zero_width,              // standard error 0: the interval is the estimate itself
    unused_category,         // nobody used the category: no standard error, no interval
    no_chance_disagreement,  // chance agreement pe = 1: the coefficient is undefined
    too_few_subjects,        // fewer than two subjects with two or more ratings
    not_computable,          // the numbers overflow or lose all meaning for these data
    raters_not_identified,   // the count form names no raters: no coefficient of identified raters
    too_many_raters,         // more than 25 raters: no coefficient of identified raters
    not_two_raters,          // Cohen's kappa: the table has three raters or more (see Conger's kappa)
    two_raters_only,         // Conger's kappa: the table has two raters (see Cohen's kappa)
    too_few_shared,          // Cohen's kappa: fewer than two subjects rated by both raters
};

// One estimate. `has_value` false: nothing is known; `has_se` false: no
// standard error and no interval. `note` gives the reason for either, or
// marks an interval of zero width.
struct estimate {
    bool has_value = false;
    double value = 0;
    bool has_se = false;
    double se = 0;
    double lower = 0;  // the interval, clipped to [-1, 1] (see interval_estimate)
    double upper = 0;
    std::int64_t df = 0;  // degrees of freedom of the t quantile, also when there is no interval
    estimate_note note = estimate_note::none;
    bool unclipped_lower = false;  // the value is below -1, so the lower end is not clipped at -1
    bool few_subjects = false;     // a category's kappa rated by too few subjects for its interval to be trusted
};

// The quantile of Student's t distribution with `df` degrees of freedom
// (1 or more) at `probability` (between 0 and 1); NaN when it cannot be
// computed. Never throws.
double t_quantile(std::int64_t df, double probability);

// The factor of a two-sided interval at `level` percent:
// t_quantile(df, (1 + level / 100) / 2).
double interval_factor(std::int64_t df, double level);

// The estimate `value` with the standard error `se` and the interval
// value +/- t x se, for the factor `t` of interval_factor(df, level). The
// upper end is clipped at 1, the lower end at -1 where the value is -1 or
// more; a value below -1 keeps its lower end, marked unclipped_lower, so
// that the interval always holds the value. A non-finite value, standard
// error or factor gives an estimate without them, noted not_computable; a
// standard error of 0 gives an interval of zero width, noted zero_width.
estimate interval_estimate(double value, double se, std::int64_t df, double t);

// The estimate `value` of a coefficient whose linearized terms, centred,
// have the sum of squares `centred_sum` over `subjects` subjects: no
// standard error when `too_few` (fewer than two subjects with two or more
// ratings), exactly 0 when `exact_zero`, else sqrt(sum / (n (n - 1))).
estimate linearized_estimate(double value, double centred_sum, std::int64_t subjects, std::int64_t df, double t,
                             bool too_few, bool exact_zero);

// An estimate with a value but without a standard error, for `note`, with
// the degrees of freedom `df` it would have.
estimate value_only(double value, estimate_note note, std::int64_t df = 0);
// An estimate with nothing known, for `note`.
estimate undefined_estimate(estimate_note note, std::int64_t df = 0);

// The reason for `note` in a few words, "" for none.
std::string_view note_text(estimate_note note);

// The text of the unclipped_lower mark.
std::string_view unclipped_lower_text();

// The text of the few_subjects mark.
std::string_view few_subjects_text();

// Every reason noted on `e`, in order: its note, then the unclipped lower end.
std::vector<std::string_view> note_texts(const estimate& e);
