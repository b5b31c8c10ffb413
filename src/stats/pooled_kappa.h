// SPDX-License-Identifier: Apache-2.0
// The pooled (overall) many-rater kappa of the double-precision estimates,
// 1 - sum_i D_i / ((T - N) (1 - sum_k p_k^2)), p_k = t_k / T: its divisor
// from its whole-number sums, the same double wherever it is formed (the
// interval section, the bootstrap's sums, the raters' figures).
#pragma once

#include <cstdint>

#include "stats/numeric/wide_integer.h"

// (T - N) (1 - sum_k p_k^2) from T, N and `chance` = T^2 - sum_k t_k^2.
inline double pooled_kappa_scale(std::int64_t total, std::int64_t subjects, __int128 chance) {
    const double t = static_cast<double>(total);
    return static_cast<double>(total - subjects) * (to_double(chance) / (t * t));
}
