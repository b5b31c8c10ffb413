// SPDX-License-Identifier: Apache-2.0
// Benchmark scales of agreement coefficients (Landis and Koch 1977, Fleiss
// 1981, Altman 1991) and Gwet's probabilistic benchmarking (Handbook of
// Inter-Rater Reliability, 2014, chapter 6): each band's membership
// probability under the normal distribution of the estimate, truncated to
// [-1, 1].
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "stats/confidence_interval.h"

struct agreement_intervals;

enum class benchmark_scale { none, landis_koch, fleiss, altman };

// One band of a scale: the estimates from `lower` to `upper`, each limit
// inside the band or not as the paper prints it.
struct benchmark_band {
    std::string_view name;
    double lower = -1;
    double upper = 1;
    bool lower_inside = true;
    bool upper_inside = true;
};

// The bands of `scale`, the highest first (none for benchmark_scale::none).
std::span<const benchmark_band> bands_of(benchmark_scale scale);

// The scale's name as --benchmark takes it ("landis-koch").
std::string_view scale_name(benchmark_scale scale);

// The scale's name as the report prints it ("Landis and Koch").
std::string_view scale_title(benchmark_scale scale);

// The estimates that lie within this distance of a limit count as on it.
inline constexpr double band_tolerance = 1e-12;

// The most bands of a scale (Landis and Koch's six).
inline constexpr std::size_t most_bands = 6;

// The bands of one estimate: a plain value, so that a table's estimates
// keep theirs without an allocation each.
struct benchmark_result {
    bool has_band = false;         // the estimate has a value (and is not of a category nobody used)
    std::size_t band = 0;          // the band it falls in, an index into bands_of
    bool has_probabilities = false;  // the estimate has a standard error
    std::size_t bands = 0;           // with has_probabilities: the scale's bands, else 0
    std::array<double, most_bands> band_probability{};  // each band's membership probability, the highest band first
    std::array<double, most_bands> band_cumulative{};   // their sums from the highest band down
    bool has_benchmark = false;         // has_probabilities
    std::size_t benchmark_band = 0;     // the highest band whose cumulative probability reaches level

    // The first `bands` of each.
    std::span<const double> probabilities() const { return {band_probability.data(), bands}; }
    std::span<const double> cumulative() const { return {band_cumulative.data(), bands}; }
};

// The bands of `e` on `scale` at `level` percent. A standard error of 0
// puts probability 1 on the estimate's band; a category nobody used has no
// band.
benchmark_result benchmark(benchmark_scale scale, const estimate& e, double level);

// The bands of a table's estimates on one scale, as the report's benchmark
// block and the JSON document give them: every category's kappa, and each
// row of estimate_list by its place (an empty result for the rows without
// bands).
struct estimate_bands {
    benchmark_scale scale = benchmark_scale::none;
    std::vector<benchmark_result> category;
    std::vector<benchmark_result> listed;
};

// The bands on `scale` of the estimates of `r`, at its level.
estimate_bands benchmark_estimates(benchmark_scale scale, const agreement_intervals& r);
