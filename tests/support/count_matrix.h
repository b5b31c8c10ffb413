// SPDX-License-Identifier: Apache-2.0
// A count matrix of given rows, for the statistics tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/work_arrays.h"

struct count_matrix {
    int_matrix counts;  // one row of category counts per subject
    std::int16_t n_categories = 0;
};

// The count matrix of `rows` (one row of category counts per subject).
inline count_matrix count_matrix_of(const std::vector<std::vector<int>>& rows) {
    count_matrix m;
    m.n_categories = static_cast<std::int16_t>(rows.at(0).size());
    m.counts = imatrix(static_cast<std::int16_t>(rows.size()), m.n_categories);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = 0; j < rows[i].size(); ++j) {
            m.counts.rows[i][j] = static_cast<std::int16_t>(rows[i][j]);
        }
    }
    return m;
}
