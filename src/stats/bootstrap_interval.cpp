// SPDX-License-Identifier: Apache-2.0
#include "stats/bootstrap_interval.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "stats/numeric/normal_tail.h"
#include "stats/numeric/portable_log.h"

namespace {

// Horner's rule over the coefficients c[0] + c[1] r + ... + c[7] r^7.
double polynomial(const double (&c)[8], double r) {
    double sum = c[7];
    for (int k = 6; k >= 0; --k) sum = sum * r + c[k];
    return sum;
}

// AS 241, PPND16: the central region |p - 1/2| <= 0.425 ...
constexpr double a[8] = {3.3871328727963666080e0, 1.3314166789178437745e+2, 1.9715909503065514427e+3,
                         1.3731693765509461125e+4, 4.5921953931549871457e+4, 6.7265770927008700853e+4,
                         3.3430575583588128105e+4, 2.5090809287301226727e+3};
constexpr double b[8] = {1.0,
                         4.2313330701600911252e+1, 6.8718700749205790830e+2, 5.3941960214247511077e+3,
                         2.1213794301586595867e+4, 3.9307895800092710610e+4, 2.8729085735721942674e+4,
                         5.2264952788528545610e+3};
// ... the tails with sqrt(-log(min(p, 1 - p))) <= 5 ...
constexpr double c[8] = {1.42343711074968357734e0, 4.63033784615654529590e0, 5.76949722146069140550e0,
                         3.64784832476320460504e0, 1.27045825245236838258e0, 2.41780725177450611770e-1,
                         2.27238449892691845833e-2, 7.74545014278341407640e-4};
constexpr double d[8] = {1.0,
                         2.05319162663775882187e0, 1.67638483018380384940e0, 6.89767334985100004550e-1,
                         1.48103976427480074590e-1, 1.51986665636164571966e-2, 5.47593808499534494600e-4,
                         1.05075007164441684324e-9};
// ... and beyond.
constexpr double e[8] = {6.65790464350110377720e0, 5.46378491116411436990e0, 1.78482653991729133580e0,
                         2.96560571828504891230e-1, 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                         2.71155556874348757815e-5, 2.01033439929228813265e-7};
constexpr double f[8] = {1.0,
                         5.99832206555887937690e-1, 1.36929880922735805310e-1, 1.48753612908506148525e-2,
                         7.86869131145613259100e-4, 1.84631831751005468180e-5, 1.42151175831644588870e-7,
                         2.04426310338993978564e-15};

// floor(x), a value within 1e-6 below a whole number counting as that
// number: x is a count of replicates times a tail of the decimal level, and
// the level's binary value may be a hair off its decimal (1 - 0.9 is below
// 0.1). A true fraction that close to 1 would need a level of eight digits.
double decimal_floor(double x) { return std::floor(x + 1e-6); }

// The 1-based order statistic k of `sorted`, or nothing when k is outside 1..size.
bool order_statistic(const std::vector<double>& sorted, double k, double& out) {
    if (!(k >= 1.0) || !(k <= static_cast<double>(sorted.size()))) return false;
    out = sorted[static_cast<std::size_t>(k) - 1];
    return true;
}

// Whether a and b are the same value up to the rounding of their
// computation: replicates and the estimate that are equal as exact numbers
// come out of different sums of the same terms, a few ulp apart.
bool same_value(double a, double b) {
    return std::fabs(a - b) <= tie_tolerance * std::max(1.0, std::fabs(b));
}

bool excludes(double estimate, double lower, double upper) {
    return (estimate < lower && !same_value(estimate, lower)) || (estimate > upper && !same_value(estimate, upper));
}

// The BCa adjusted level for the normal quantile z of one tail; NaN when
// 1 - a (z0 + z) <= 0 (the level has passed 0 or 1).
double adjusted_level(double z0, double acceleration, double z) {
    const double shifted = z0 + z;
    const double denominator = 1.0 - acceleration * shifted;
    if (!(denominator > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return normal_cdf(z0 + shifted / denominator);
}

// f(value, times) for each row of `c` in the rows' order; with the groups'
// weights, for each own row in the rows' order, then for each group that
// keeps a row, with its weight.
template <class F>
void for_each_value(const jackknife_column& c, F f) {
    if (!c.group_weight.empty()) {
        for (std::size_t m = 0; m < c.own_rows.size(); ++m) f(c.own_values[m], c.times[c.own_rows[m]]);
        for (std::size_t g = 0; g < c.group_weight.size(); ++g) {
            if (c.group_weight[g] > 0) f(c.shared[g], c.group_weight[g]);
        }
        return;
    }
    const std::size_t rows = c.times.size();
    std::size_t i = 0;
    for (std::size_t m = 0; m <= c.own_rows.size(); ++m) {
        const std::size_t own = m < c.own_rows.size() ? c.own_rows[m] : rows;
        for (; i < own; ++i) f(c.shared[c.group[i]], c.times[i]);
        if (own == rows) break;
        f(c.own_values[m], c.times[own]);
        i = own + 1;
    }
}

}  // namespace

double normal_quantile(double p) {
    if (!(p > 0.0 && p < 1.0)) return std::numeric_limits<double>::quiet_NaN();
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q * polynomial(a, r) / polynomial(b, r);
    }
    // 1 - p is exact for p >= 1/2 (Sterbenz). The logarithm is the
    // program's own, and std::sqrt is rounded correctly by IEEE 754: the
    // quantile has the same bits on every platform.
    double r = q < 0 ? p : 1.0 - p;
    r = std::sqrt(-portable_log(r));
    double value;
    if (r <= 5.0) {
        r -= 1.6;
        value = polynomial(c, r) / polynomial(d, r);
    } else {
        r -= 5.0;
        value = polynomial(e, r) / polynomial(f, r);
    }
    return q < 0 ? -value : value;
}

std::string_view bootstrap_note_text(bootstrap_note note) {
    switch (note) {
        case bootstrap_note::none: return "";
        case bootstrap_note::too_many_left_out: return "more than 10% of the replicates left out";
        case bootstrap_note::too_few_for_level: return "too few replicates for the level";
        case bootstrap_note::every_replicate_equal: return "every replicate equal";
        case bootstrap_note::one_side_of_estimate: return "every replicate on one side of the estimate";
        case bootstrap_note::leave_one_out_undefined: return "a leave-one-out value undefined";
        case bootstrap_note::adjusted_limit_outside: return "an adjusted limit outside the replicates";
        case bootstrap_note::level_out_of_range: return "the level is not between 0 and 100";
        case bootstrap_note::estimate_undefined: return "the estimate is undefined";
    }
    return "";
}

std::vector<std::string> bootstrap_note_texts(const bootstrap_intervals& b) {
    std::vector<std::string> texts;
    // An undefined estimate has its reason in the table above.
    const auto shown = [](bootstrap_note note) {
        return note != bootstrap_note::none && note != bootstrap_note::estimate_undefined;
    };
    if (b.percentile_note == b.bca_note) {
        if (shown(b.bca_note)) texts.emplace_back(bootstrap_note_text(b.bca_note));
    } else {
        if (shown(b.percentile_note)) texts.push_back("percentile: " + std::string(bootstrap_note_text(b.percentile_note)));
        if (shown(b.bca_note)) texts.push_back("BCa: " + std::string(bootstrap_note_text(b.bca_note)));
    }
    if (b.percentile_excludes_estimate && b.bca_excludes_estimate) {
        texts.emplace_back("both bootstrap intervals exclude the estimate");
    } else if (b.percentile_excludes_estimate) {
        texts.emplace_back("the percentile interval excludes the estimate");
    } else if (b.bca_excludes_estimate) {
        texts.emplace_back("the BCa interval excludes the estimate");
    }
    return texts;
}

bootstrap_intervals bootstrap_interval(double estimate, std::span<const double> replicates,
                                       const jackknife_column& leave_one_out, double level) {
    bootstrap_intervals out;
    std::vector<double> kept;
    kept.reserve(replicates.size());
    for (const double r : replicates) {
        // + 0.0 makes -0 into +0, so that equal values sort to equal bits.
        if (std::isfinite(r)) kept.push_back(r + 0.0);
    }
    const auto total = static_cast<std::int64_t>(replicates.size());
    out.kept = static_cast<std::int64_t>(kept.size());
    out.left_out = total - out.kept;

    auto both_missing = [&out](bootstrap_note note) {
        out.percentile_note = note;
        out.bca_note = note;
        return out;
    };
    if (!std::isfinite(estimate)) return both_missing(bootstrap_note::estimate_undefined);
    if (!(level > 0.0 && level < 100.0)) return both_missing(bootstrap_note::level_out_of_range);
    if (10 * out.left_out > total) return both_missing(bootstrap_note::too_many_left_out);

    std::sort(kept.begin(), kept.end());
    const double n_kept = static_cast<double>(out.kept);
    // 100 - level is exact for level >= 50; each tail below as a share of 200.
    const double tail = 100.0 - level;  // alpha x 100

    // Percentile.
    {
        const double k_lo = decimal_floor((n_kept + 1.0) * tail / 200.0);
        const double k_hi = decimal_floor((n_kept + 1.0) * (100.0 + level) / 200.0);
        double lower = 0, upper = 0;
        if (order_statistic(kept, k_lo, lower) && order_statistic(kept, k_hi, upper)) {
            out.has_percentile = true;
            out.percentile_lower = lower;
            out.percentile_upper = upper;
            out.percentile_excludes_estimate = excludes(estimate, lower, upper);
        } else {
            out.percentile_note = bootstrap_note::too_few_for_level;
        }
    }

    // BCa.
    if (decimal_floor(n_kept * tail / 200.0) < 1.0) {
        out.bca_note = bootstrap_note::too_few_for_level;
        return out;
    }
    if (same_value(kept.front(), kept.back())) {
        out.bca_note = bootstrap_note::every_replicate_equal;
        return out;
    }
    std::int64_t below = 0;
    std::int64_t equal = 0;
    for (double v : kept) {
        if (same_value(v, estimate)) {
            ++equal;
        } else if (v < estimate) {
            ++below;
        }
    }
    if (equal == 0 && (below == 0 || below == out.kept)) {
        out.bca_note = bootstrap_note::one_side_of_estimate;
        return out;
    }
    // The share (below + equal / 2) / B' is strictly between 0 and 1 here.
    const double z0 = normal_quantile((static_cast<double>(below) + 0.5 * static_cast<double>(equal)) / n_kept);

    bool defined = !leave_one_out.times.empty();
    double weight = 0;
    double weighted = 0;
    for_each_value(leave_one_out, [&](double value, std::int64_t times) {
        if (!std::isfinite(value) || times < 1) defined = false;
        weight += static_cast<double>(times);
        weighted += static_cast<double>(times) * value;
    });
    if (!defined) {
        out.bca_note = bootstrap_note::leave_one_out_undefined;
        return out;
    }
    const double mean = weighted / weight;
    double squares = 0;
    double cubes = 0;
    for_each_value(leave_one_out, [&](double value, std::int64_t times) {
        const double dev = mean - value;
        const double w = static_cast<double>(times);
        squares += w * dev * dev;
        cubes += w * dev * dev * dev;
    });
    const double acceleration = squares > 0 ? cubes / (6.0 * squares * std::sqrt(squares)) : 0.0;
    out.has_constants = true;
    out.z0 = z0;
    out.acceleration = acceleration;

    const double z_lo = normal_quantile(tail / 200.0);
    const double z_hi = normal_quantile((100.0 + level) / 200.0);
    const double alpha1 = adjusted_level(z0, acceleration, z_lo);
    const double alpha2 = adjusted_level(z0, acceleration, z_hi);
    double lower = 0, upper = 0;
    if (order_statistic(kept, std::floor((n_kept + 1.0) * alpha1), lower) &&
        order_statistic(kept, std::floor((n_kept + 1.0) * alpha2), upper)) {
        out.has_bca = true;
        out.bca_lower = lower;
        out.bca_upper = upper;
        out.bca_excludes_estimate = excludes(estimate, lower, upper);
    } else {
        out.bca_note = bootstrap_note::adjusted_limit_outside;
    }
    return out;
}
