// SPDX-License-Identifier: Apache-2.0
#include "support/jackknife_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Converts jackknife values between one optional per row and the column form of the statistics
// code, with NaN for an absent value: one function packs rows into columns to get the intervals,
// the other reads a single row back.
bootstrap_intervals bootstrap_interval(double estimate, std::span<const std::optional<double>> replicates,
                                       std::span<const leave_one_out_value> leave_one_out, double level) {
    // An empty replicate keeps its place as NaN, so the number of replicates passed on is
    // unchanged.
    std::vector<double> values;
    values.reserve(replicates.size());
    for (const auto& r : replicates) values.push_back(r ? *r : std::numeric_limits<double>::quiet_NaN());
    std::vector<std::int64_t> times;
    std::vector<std::size_t> rows;
    std::vector<double> own;
    for (const leave_one_out_value& v : leave_one_out) {
        rows.push_back(times.size());
        times.push_back(v.times);
        own.push_back(v.value ? *v.value : std::numeric_limits<double>::quiet_NaN());
    }
    // Every row is listed with its own value, so the last three members stay empty. Passing
    // doubles selects the other overload, not this one again.
    return bootstrap_interval(estimate, values, {times, rows, own, {}, {}, {}}, level);
}

leave_one_out_value jackknife_value(const leave_one_out_values& v, std::size_t e, std::size_t i) {
    jackknife_shared shared;
    const jackknife_column c = jackknife_of(v, e, shared);
    const auto own = std::lower_bound(c.own_rows.begin(), c.own_rows.end(), i);
    // The search needs own_rows in ascending order. With own_rows {2, 5}, row 5 reads
    // own_values[1], while row 3 also lands on the 5, differs from it and takes its group's shared
    // value.
    const double value = own != c.own_rows.end() && *own == i
                             ? c.own_values[static_cast<std::size_t>(own - c.own_rows.begin())]
                             : c.shared[c.group[i]];
    // An infinite value comes back empty too, just like NaN.
    return {std::isfinite(value) ? std::optional<double>(value) : std::nullopt, v.times[i]};
}
