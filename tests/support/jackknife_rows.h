// SPDX-License-Identifier: Apache-2.0
// The jackknife values row by row, as the tests give and read them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "stats/bootstrap.h"
#include "stats/bootstrap_interval.h"

// The two intervals of `estimate` (bootstrap_interval) from replicates that
// may be empty and leave-one-out values given row by row.
bootstrap_intervals bootstrap_interval(double estimate, std::span<const std::optional<double>> replicates,
                                       std::span<const leave_one_out_value> leave_one_out, double level);

// The jackknife value of kept estimate `e` for resampled row `i` of `v`.
leave_one_out_value jackknife_value(const leave_one_out_values& v, std::size_t e, std::size_t i);
