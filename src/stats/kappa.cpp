// SPDX-License-Identifier: Apache-2.0
#include "stats/kappa.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "stats/numeric/extended.h"

namespace {

// Every intermediate result within one formula is carried in the extended
// type X (see stats/numeric/extended.h); fl() marks where a value is stored as a
// 32-bit float.
template <class X>
float fl(X value) {
    return static_cast<float>(value);
}

// The square root of `value` rounded to a double, taken in extended precision.
template <class X>
X root(X value) {
    return square_root(X(static_cast<double>(value)));
}

// A divisor or a square-root argument must be positive for the result to be defined.
template <class X>
bool positive(X value) {
    return value > 0;
}
template <class X>
bool positive_root_argument(X value) {
    return static_cast<double>(value) > 0;
}

}  // namespace

template <class X>
kappa_results compute_kappa_over(std::span<const std::span<std::int16_t>> rows, std::int16_t n_categories) {
    const int k = n_categories;
    const std::int32_t subjects = static_cast<std::int32_t>(rows.size());
    kappa_results r;
    r.proportion = fvector(n_categories);
    r.disagreement = fvector(n_categories);
    r.imbalance_term = fvector(n_categories);
    r.kappa = fvector(static_cast<std::int16_t>(k + 1));
    r.se0 = fvector(static_cast<std::int16_t>(k + 1));
    auto stop = [&r](kappa_status status) {
        r.status = status;
        return std::move(r);
    };

    // The subject pass: the reciprocal sum U, the ratings T, the category
    // totals t_j and the disagreement sums Q_j, each sum over subjects in
    // ascending order with every partial sum stored.
    std::vector<std::int32_t> category_total(static_cast<std::size_t>(k), 0);
    float* q = r.disagreement.data();
    for (int j = 0; j < k; ++j) q[j] = 0;
    float u = 0;
    std::int32_t t = 0;
    std::int32_t* const total = category_total.data();
    for (auto subject : rows) {
        const std::int16_t* const x = subject.data();
        std::int32_t n_i = 0;
        for (int j = 0; j < k; ++j) n_i += x[j];
        u = fl(u + X(1) / n_i);
        t += n_i;
        for (int j = 0; j < k; ++j) {
            // A cell of 0 adds an exact 0, which leaves the stored sum as it is.
            if (x[j] == 0) continue;
            total[j] += x[j];
            q[j] = fl(q[j] + X(n_i - x[j]) * x[j] / n_i);
        }
    }
    for (int j = 0; j < k; ++j) {
        if (category_total[j] == t) return stop(kappa_status::one_category);
    }
    if (t == subjects) return stop(kappa_status::one_rating_each);

    // Means.
    const float h = fl(X(subjects) / u);
    const float m = fl(X(t) / subjects);
    r.harmonic_ratings = h;
    r.mean_ratings = m;

    // Proportions.
    float* p = r.proportion.data();
    float s1 = 0;
    float s2 = 0;
    for (int j = 0; j < k; ++j) {
        p[j] = fl(X(category_total[j]) / (X(subjects) * m));
        s1 = fl(s1 + X(p[j]) * (1 - X(p[j])));
        s2 = fl(s2 + X(p[j]) * (1 - X(p[j])) * ((1 - X(p[j])) - p[j]));
    }
    r.sum_pq = s1;
    r.sum_pq_qp = s2;

    // Imbalance terms.
    float* rj = r.imbalance_term.data();
    float sr = 0;
    for (int j = 0; j < k; ++j) {
        rj[j] = 0;
        if (p[j] > 0) {
            rj[j] = fl(X(m) - h);
            rj[j] = fl((1 - X(p[j]) * 4 * (1 - X(p[j]))) * rj[j]);
            X divisor = X(p[j]) * m * (1 - X(p[j]));
            if (!positive(divisor)) return stop(kappa_status::undefined);
            rj[j] = fl(rj[j] / divisor);
        }
        sr = fl(sr + X(rj[j]));
    }
    r.sum_imbalance = sr;

    // Per-category kappas and the overall kappa.
    float* kappa = r.kappa.data();
    float w = 0;
    for (int j = 0; j < k; ++j) {
        float d = fl(X(subjects) * (X(m) - 1) * p[j] * (1 - X(p[j])));
        if (d > 0) {
            kappa[j] = fl(1 - X(q[j]) / d);
        } else {
            if (p[j] > 0) return stop(kappa_status::undefined);
            kappa[j] = 0;
        }
        w = fl(w + X(p[j]) * (1 - X(p[j])) * kappa[j]);
    }
    if (!positive(X(s1))) return stop(kappa_status::undefined);
    kappa[k] = fl(X(w) / s1);

    // Null standard errors of the per-category kappas.
    float* se0 = r.se0.data();
    const X nh = X(subjects) * h;
    if (!positive_root_argument(nh)) return stop(kappa_status::undefined);
    for (int j = 0; j < k; ++j) {
        se0[j] = 0;
        if (p[j] > 0) {
            X a_divisor = root(nh) * (X(m) - 1);
            if (!positive(a_divisor)) return stop(kappa_status::undefined);
            float a = fl(1 / a_divisor);
            X argument = rj[j] + (X(h) - 1) * 2;
            if (!positive_root_argument(argument)) return stop(kappa_status::undefined);
            se0[j] = fl(root(argument) * a);
        }
    }

    // Null standard error of the overall kappa.
    X spread = (X(h) - 1) * 2 + sr;
    X balance = X(s1) * s1 - s2;
    X divisor = (X(m) - 1) * s1;
    if (!positive_root_argument(spread) || !positive_root_argument(balance) || !positive(divisor)) {
        return stop(kappa_status::undefined);
    }
    float s = fl(root(spread));
    s = fl(root(balance) * s);
    s = fl(s / divisor);
    s = fl(s / root(nh));
    se0[k] = s;

    for (int j = 0; j <= k; ++j) {
        if (!std::isfinite(kappa[j]) || !std::isfinite(se0[j])) {
            return stop(kappa_status::undefined);
        }
    }
    return r;
}

template kappa_results compute_kappa_over<soft_extended>(std::span<const std::span<std::int16_t>> rows,
                                                         std::int16_t n_categories);
#if AGREON_HAS_X87_EXTENDED
template kappa_results compute_kappa_over<long double>(std::span<const std::span<std::int16_t>> rows,
                                                       std::int16_t n_categories);
#endif

kappa_results compute_kappa(std::span<const std::span<std::int16_t>> rows, std::int16_t n_categories) {
    return compute_kappa_over<extended>(rows, n_categories);
}
