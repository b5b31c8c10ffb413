// SPDX-License-Identifier: Apache-2.0
// The bootstrap's results: the intervals of every estimate from the
// replicates, with how they were drawn (stats/bootstrap.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/bootstrap_interval.h"

struct bootstrap_results {
    int replicates = 0;
    std::uint64_t seed = 0;
    double level = 95;
    std::size_t resampled_rows = 0;
    bool rater_rows_resampled = false;
    std::vector<bootstrap_intervals> category;  // one per category
    bootstrap_intervals overall;
    bootstrap_intervals gwet_ac1;
    bootstrap_intervals brennan_prediger;
    bootstrap_intervals krippendorff_alpha;
    bootstrap_intervals percent_agreement;
    bootstrap_intervals fleiss_subject_weighted;
    bootstrap_intervals cohen;   // estimate_undefined without raters
    bootstrap_intervals conger;
};
