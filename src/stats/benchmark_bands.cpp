// SPDX-License-Identifier: Apache-2.0
#include "stats/benchmark_bands.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "stats/estimate_list.h"
#include "stats/interval_record.h"
#include "stats/numeric/normal_tail.h"

namespace {

// Each limit on the side that the paper prints: Landis and Koch's ranges
// 0.00-0.20, 0.21-0.40, ... put 0.20 in "slight" and 0.0 too.
constexpr std::array<benchmark_band, 6> landis_koch = {{
    {"almost perfect", 0.80, 1.00, false, true},
    {"substantial", 0.60, 0.80, false, true},
    {"moderate", 0.40, 0.60, false, true},
    {"fair", 0.20, 0.40, false, true},
    {"slight", 0.00, 0.20, true, true},
    {"poor", -1.00, 0.00, true, false},
}};

constexpr std::array<benchmark_band, 3> fleiss = {{
    {"excellent", 0.75, 1.00, false, true},
    {"intermediate to good", 0.40, 0.75, true, true},
    {"poor", -1.00, 0.40, true, false},
}};

constexpr std::array<benchmark_band, 5> altman = {{
    {"very good", 0.80, 1.00, false, true},
    {"good", 0.60, 0.80, false, true},
    {"moderate", 0.40, 0.60, false, true},
    {"fair", 0.20, 0.40, false, true},
    {"poor", -1.00, 0.20, true, true},
}};

static_assert(landis_koch.size() <= most_bands && fleiss.size() <= most_bands && altman.size() <= most_bands);

// A cumulative probability this close below level / 100 reaches it: the
// sum of the bands' probabilities carries rounding of a few units in the
// last place, and a cumulative of exactly 0.95 must not miss 95% by it.
constexpr double level_tolerance = 1e-12;

// The index of the band of `value` in `bands` (highest first). A value
// within band_tolerance of a limit is taken as the limit itself.
std::size_t band_of(std::span<const benchmark_band> bands, double value) {
    for (const benchmark_band& b : bands) {
        for (double limit : {b.lower, b.upper}) {
            if (std::fabs(value - limit) <= band_tolerance) value = limit;
        }
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const benchmark_band& b = bands[i];
        const bool below_upper = b.upper_inside ? value <= b.upper : value < b.upper;
        const bool above_lower = b.lower_inside ? value >= b.lower : value > b.lower;
        if (below_upper && above_lower) return i;
    }
    // Beyond [-1, 1]: the nearer end band.
    return value > 0 ? 0 : bands.size() - 1;
}

// The standard normal probability of [lo, hi] (lo <= hi), each end taken
// from the tail it lies in: right of 0 as normal_cdf(-x), never as a
// difference of two values near 1, each rounded to 2^-53 first. normal_cdf
// itself holds an absolute error of about 2e-16 in its tails (its series'
// partial sums are stored as doubles) and is 0 beyond -7.45, where Phi is
// 4.7e-14: a probability below about 1e-10 keeps a few digits only.
double normal_mass(double lo, double hi) {
    if (lo >= 0) return std::max(0.0, normal_cdf(-lo) - normal_cdf(-hi));
    if (hi <= 0) return std::max(0.0, normal_cdf(hi) - normal_cdf(lo));
    return std::max(0.0, 1 - normal_cdf(lo) - normal_cdf(-hi));
}

}  // namespace

std::span<const benchmark_band> bands_of(benchmark_scale scale) {
    switch (scale) {
        case benchmark_scale::none: break;
        case benchmark_scale::landis_koch: return landis_koch;
        case benchmark_scale::fleiss: return fleiss;
        case benchmark_scale::altman: return altman;
    }
    return {};
}

std::string_view scale_name(benchmark_scale scale) {
    switch (scale) {
        case benchmark_scale::none: break;
        case benchmark_scale::landis_koch: return "landis-koch";
        case benchmark_scale::fleiss: return "fleiss";
        case benchmark_scale::altman: return "altman";
    }
    return "";
}

std::string_view scale_title(benchmark_scale scale) {
    switch (scale) {
        case benchmark_scale::none: break;
        case benchmark_scale::landis_koch: return "Landis and Koch";
        case benchmark_scale::fleiss: return "Fleiss";
        case benchmark_scale::altman: return "Altman";
    }
    return "";
}

// Gwet's membership probability of band [a, b] for the estimate v with the
// standard error se: the normal of mean v and s.d. se truncated to [-1, 1],
//   P = (Phi((b - v) / se) - Phi((a - v) / se)) / (Phi((1 - v) / se) - Phi((-1 - v) / se)).
// Where the truncation's mass is lost to underflow (v far outside [-1, 1]
// for its se), the truncated distribution lies at the nearer end: its band
// takes probability 1.
benchmark_result benchmark(benchmark_scale scale, const estimate& e, double level) {
    benchmark_result r;
    const std::span<const benchmark_band> bands = bands_of(scale);
    // A category nobody used keeps the estimate 0, which says nothing of agreement.
    if (bands.empty() || !e.has_value || e.note == estimate_note::unused_category) return r;
    r.has_band = true;
    r.band = band_of(bands, e.value);
    if (!e.has_se) return r;
    r.has_probabilities = true;
    r.bands = bands.size();
    const double v = e.value;
    const double se = e.se;
    const double whole = se > 0 ? normal_mass((-1 - v) / se, (1 - v) / se) : 0.0;
    if (whole > 0 && std::isfinite(whole)) {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const double p = normal_mass((bands[i].lower - v) / se, (bands[i].upper - v) / se) / whole;
            r.band_probability[i] = std::min(p, 1.0);
        }
    } else {
        // s.e. 0, or the mass underflowed, which only a value outside
        // [-1, 1] can do: its band is the nearer end's.
        r.band_probability[r.band] = 1;
    }
    double sum = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        sum += r.band_probability[i];
        r.band_cumulative[i] = sum;
    }
    r.has_benchmark = true;
    r.benchmark_band = bands.size() - 1;  // where rounding leaves every cumulative short of the level
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (r.band_cumulative[i] >= level / 100 - level_tolerance) {
            r.benchmark_band = i;
            break;
        }
    }
    return r;
}

estimate_bands benchmark_estimates(benchmark_scale scale, const agreement_intervals& r) {
    estimate_bands b;
    b.scale = scale;
    b.category.reserve(r.category.size());
    for (const estimate& e : r.category) b.category.push_back(benchmark(scale, e, r.level));
    b.listed.resize(estimate_list.size());
    for (const estimate_entry& entry : estimate_list) {
        if (entry.banded) b.listed[listed_place(entry.id)] = benchmark(scale, r[entry.id], r.level);
    }
    return b;
}
