// SPDX-License-Identifier: Apache-2.0
// The bootstrap's results: the intervals of every estimate from the
// replicates, with how they were drawn (stats/bootstrap.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/bootstrap_interval.h"
#include "stats/estimate_list.h"

struct bootstrap_results {
    int replicates = 0;
    std::uint64_t seed = 0;
    double level = 95;
    std::size_t resampled_rows = 0;
    bool rater_rows_resampled = false;
    std::vector<bootstrap_intervals> category;  // one per category
    // The intervals of the estimates of estimate_list, by their place
    // (Cohen's and Conger's estimate_undefined without raters).
    std::array<bootstrap_intervals, estimates_after_categories> listed;

    bootstrap_intervals& operator[](bootstrap_estimate e) { return listed[listed_place(e)]; }
    const bootstrap_intervals& operator[](bootstrap_estimate e) const { return listed[listed_place(e)]; }
};
