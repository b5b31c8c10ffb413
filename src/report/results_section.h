// SPDX-License-Identifier: Apache-2.0
// The results section of the report.
#pragma once

#include <span>

struct kappa_results;
struct run_context;
struct text_output;

// The numbers of one line of the results section: a kappa, its null
// standard error, the critical ratio and the p-value, and whether the
// p-value stands on the floor (shown with "<").
struct shown_test {
    double kappa = 0;
    double se0 = 0;
    double z = 0;
    double p = 1;
    bool floor = false;
};

// Writes the results section from its numbers: the heading, the table of
// `categories` when there are more than two, then Po, Pe, the overall
// kappa, its null standard error, z and p. The classic run and a direct
// analysis both write it so.
void write_results_text(text_output& out, std::span<const shown_test> categories, const shown_test& overall,
                        double po, double pe);

// The critical ratio and one-sided p-value that the section prints for a
// kappa and its null standard error: z = kappa / se0 and its upper tail
// when se0 > 0, otherwise z = 0 and p = 1.
struct critical_ratio {
    float z = 0;
    float p = 1;
};
critical_ratio category_ratio(float kappa, float se0);
// The overall line's: z = kappa / se0 and its upper tail, whatever se0.
critical_ratio overall_ratio(float kappa, float se0);

// Pe = 1 - S1, stored as a float.
float chance_expected_agreement(const kappa_results& results);
// Po = kappa x S1 + Pe, in double and never stored as a float.
double observed_agreement(const kappa_results& results, int n_categories);

// Writes the per-category table (for three categories or more), the
// observed and chance-expected agreement, the overall kappa, its null
// standard error, the critical ratio and the p-value into the report file,
// then releases the arrays of `results`.
void write_results(run_context& ctx, kappa_results& results);

struct direct_results;

// Writes the results section as the classic report lays it out (the
// heading, the table of categories for three or more, Po, Pe, kappa, its
// null standard error, z and p), from `r` (status `defined`).
void write_direct_results(text_output& out, const direct_results& r);
