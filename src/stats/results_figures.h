// SPDX-License-Identifier: Apache-2.0
// The figures of the results section, as the report and the JSON show
// them: each kappa with its null standard error, critical ratio and
// one-sided p-value, Po and Pe, from the classic 32-bit statistics or from
// those of a table analysed directly.
#pragma once

#include <vector>

struct direct_results;
struct kappa_results;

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

struct results_figures {
    // The classic statistics: 32-bit floats widened exactly to doubles
    // (the JSON gives each as its float's shortest decimal; Po, never
    // stored as a float, as its double's).
    bool single_precision = false;
    std::vector<double> proportion;  // p_j
    std::vector<shown_test> category;
    shown_test overall;
    double po = 0;
    double pe = 0;
};

// The critical ratio and one-sided p-value of a classic kappa and its null
// standard error: z = kappa / se0 and its upper tail when se0 > 0,
// otherwise z = 0 and p = 1.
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

// The figures of the classic statistics of `n_categories` categories.
results_figures classic_figures(const kappa_results& results, int n_categories);
// The figures of a direct analysis (status `defined`).
results_figures direct_figures(const direct_results& results);
