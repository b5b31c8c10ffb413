// SPDX-License-Identifier: Apache-2.0
// The intervals of one run: the record that the kappa intervals and the
// other coefficients fill, on its own so that both units can fill it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "stats/confidence_interval.h"
#include "stats/estimate_list.h"

// A category's kappa rated by fewer subjects than this has the note
// few_subjects on its linearized interval: below it, the coverage benchmark
// (bench/coverage) found that interval too narrow in some setting.
inline constexpr std::int64_t few_subjects_threshold = 32;  // S = 31.38 subjects

struct agreement_intervals {
    double level = 95;                 // percent
    std::int64_t df = 0;               // degrees of freedom of the kappas, AC1 and Brennan-Prediger: N - 1
    double t = 0;                      // their interval factor, interval_factor(df, level)
    std::int64_t ratings = 0;                     // T, every rating
    std::int64_t most_ratings = 0;                // the most ratings of one subject
    std::vector<std::int64_t> category_ratings;   // t_j
    std::vector<std::int64_t> category_subjects;  // the subjects with at least one rating in category j
    std::vector<estimate> category;    // kappa_j in double, one per category
    std::vector<double> category_classic;  // the results section's 32-bit kappa_j
    double overall_classic = 0;            // and its overall kappa
    bool ratings_vary = false;         // the subjects' numbers of ratings differ (the text then shows the above)
    // The coefficients of identified raters: Cohen's kappa for two raters,
    // Conger's kappa for three or more. Where the raters are not known or
    // are more than 25, both are undefined with that note.
    int raters = 0;                    // the raters of the table, 0 where they are not known
    // The estimates of estimate_list by their place: the overall kappa in
    // double, AC1, Brennan-Prediger, Krippendorff's alpha, percent
    // agreement (averaged over the subjects with two or more ratings),
    // Fleiss' kappa with every subject weighted equally, Cohen's and
    // Conger's kappas.
    std::array<estimate, estimates_after_categories> listed;

    estimate& operator[](bootstrap_estimate e) { return listed[listed_place(e)]; }
    const estimate& operator[](bootstrap_estimate e) const { return listed[listed_place(e)]; }
};
