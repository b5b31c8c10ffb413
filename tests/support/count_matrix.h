// SPDX-License-Identifier: Apache-2.0
// A run context that holds a given count matrix, for the statistics tests.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/run_context.h"

// Sets the header values of `ctx` and its counts to `rows` (one row of
// category counts per subject).
inline void set_counts(run_context& ctx, const std::vector<std::vector<int>>& rows) {
    ctx.n_subjects = static_cast<std::int16_t>(rows.size());
    ctx.n_categories = static_cast<std::int16_t>(rows.at(0).size());
    ctx.counts = imatrix(ctx.n_subjects, ctx.n_categories);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            ctx.counts.rows[i][j] = static_cast<std::int16_t>(rows[i][j]);
        }
    }
}
