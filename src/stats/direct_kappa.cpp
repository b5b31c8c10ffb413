// SPDX-License-Identifier: Apache-2.0
// Notation of stats/kappa.h: N subjects, T ratings, n_i the ratings of
// subject i, t_j those of category j, M = T / N, U = sum_i 1 / n_i,
// H = N / U, p_j = t_j / T, q_j = 1 - p_j. Every quantity that is a ratio
// of whole numbers is formed from those whole numbers (in 128 bits, the
// cubes of S2 in 192: stats/numeric/wide_integer.h):
//   N (M - 1) = T - N,
//   p_j q_j = t_j (T - t_j) / T^2, S1 = (T^2 - sum_j t_j^2) / T^2,
//   S2 = sum_j t_j (T - t_j) (T - 2 t_j) / T^3,
//   1 - 4 p_j q_j = (T - 2 t_j)^2 / T^2,
// and the sums over subjects are taken by number of ratings n, ascending
// (the folded rows come in that order), each group's part a whole number
// divided by n once:
//   Q_j = sum_n [sum_{n_i = n} x_ij (n - x_ij)] / n,
//   sum_j Q_j = sum_n [sum_{n_i = n} (n^2 - sum_j x_ij^2)] / n,
//   U = sum_n [subjects with n ratings] / n,
//   N U (M - H) = T U - N^2 = sum_n [subjects with n ratings] (T - n N) / n,
// so that M - H is exactly 0 when every subject has the same ratings.
#include "stats/direct_kappa.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/folded_rows.h"
#include "stats/numeric/normal_tail.h"
#include "stats/numeric/wide_integer.h"

namespace {


// The upper tail 1 - Phi(|z|), floored.
double upper_tail_of(double z) {
    const double p = 1.0 - normal_cdf(std::fabs(z));
    return p > direct_p_floor ? p : direct_p_floor;
}

}  // namespace

direct_results compute_direct_kappa(const folded_rows& f) {
    direct_results r;
    const int k = f.n_categories;
    const std::size_t q = static_cast<std::size_t>(k);
    r.n_categories = k;
    r.proportion.assign(q, 0.0);
    r.kappa.assign(q + 1, 0.0);
    r.se0.assign(q + 1, 0.0);
    r.z.assign(q + 1, 0.0);
    r.p.assign(q + 1, 1.0);
    auto stop = [&r](kappa_status status) {
        r.status = status;
        return r;
    };

    const std::int64_t n_subjects = f.subjects;
    const std::int64_t t_int = f.total;
    for (std::size_t j = 0; j < q; ++j) {
        if (f.category_total[j] == t_int) return stop(kappa_status::one_category);
    }
    if (t_int == n_subjects) return stop(kappa_status::one_rating_each);
    if (n_subjects <= 0 || t_int <= n_subjects) return stop(kappa_status::undefined);

    // The pass over the rows, group by group of the same number of ratings.
    std::vector<double> disagreement(q, 0.0);  // Q_j
    std::vector<__int128> group_disagreement(q, 0);
    std::vector<std::int32_t> touched;  // the categories with a cell in the group
    std::vector<char> in_group(q, 0);
    double sum_disagreement = 0;       // sum_j Q_j
    double u = 0;                       // U
    double spread = 0;                  // T U - N^2
    for (std::size_t start = 0; start < f.rows.size();) {
        const std::int64_t n = f.rows[start].ratings;
        if (n <= 0) return stop(kappa_status::undefined);
        const double nd = static_cast<double>(n);
        std::int64_t group_subjects = 0;
        __int128 group_pairs = 0;  // sum over the group of times (n^2 - sum_j x_ij^2)
        std::size_t end = start;
        for (; end < f.rows.size() && f.rows[end].ratings == n; ++end) {
            const folded_row& row = f.rows[end];
            group_subjects += row.times;
            group_pairs += static_cast<__int128>(row.times) * (static_cast<__int128>(n) * n - row.squares);
            for (const rated_cell& cell : cells_of(f, row)) {
                const std::size_t j = static_cast<std::size_t>(cell.category);
                if (in_group[j] == 0) {
                    in_group[j] = 1;
                    touched.push_back(cell.category);
                }
                group_disagreement[j] += static_cast<__int128>(row.times) * cell.count * (n - cell.count);
            }
        }
        for (const std::int32_t category : touched) {
            const std::size_t j = static_cast<std::size_t>(category);
            in_group[j] = 0;
            if (group_disagreement[j] == 0) continue;  // adding 0 would change nothing
            disagreement[j] += to_double(group_disagreement[j]) / nd;
            group_disagreement[j] = 0;
        }
        touched.clear();
        sum_disagreement += to_double(group_pairs) / nd;
        u += static_cast<double>(group_subjects) / nd;
        const __int128 gap = t_int - static_cast<__int128>(n) * n_subjects;  // T - n N
        spread += to_double(group_subjects * gap) / nd;
        start = end;
    }

    const double n_d = static_cast<double>(n_subjects);
    const double t = static_cast<double>(t_int);
    const __int128 t2_int = static_cast<__int128>(t_int) * t_int;
    const double t2 = to_double(t2_int);
    const double t3 = to_double(wide_product(t2_int, t_int));
    const double excess = static_cast<double>(t_int - n_subjects);  // N (M - 1)
    if (!(u > 0)) return stop(kappa_status::undefined);
    const double m = t / n_d;
    const double h = n_d / u;
    const double m_minus_1 = excess / n_d;
    const double m_minus_h = spread / (n_d * u);
    r.mean_ratings = m;
    r.harmonic_ratings = h;

    // Proportions and the sums S1, S2.
    __int128 squared_totals = 0;
    wide_integer skew;  // sum_j t_j (T - t_j) (T - 2 t_j)
    std::vector<double> pq(q, 0.0);
    for (std::size_t j = 0; j < q; ++j) {
        const std::int64_t tj = f.category_total[j];
        const __int128 pq_numerator = static_cast<__int128>(tj) * (t_int - tj);
        squared_totals += static_cast<__int128>(tj) * tj;
        add_product(skew, pq_numerator, t_int - 2 * tj);
        r.proportion[j] = static_cast<double>(tj) / t;
        pq[j] = to_double(pq_numerator) / t2;
    }
    const double s1 = to_double(t2_int - squared_totals) / t2;
    const double s2 = to_double(skew) / t3;
    if (!(s1 > 0)) return stop(kappa_status::undefined);
    r.sum_pq = s1;

    // The kappas.
    for (std::size_t j = 0; j < q; ++j) {
        if (f.category_total[j] == 0) continue;
        const double divisor = excess * pq[j];
        if (!(divisor > 0)) return stop(kappa_status::undefined);
        r.kappa[j] = 1 - disagreement[j] / divisor;
    }
    r.kappa[q] = 1 - sum_disagreement / (excess * s1);

    // Their null standard errors.
    const double nh = n_d * h;
    if (!(nh > 0) || !(m_minus_1 > 0) || !(m > 0)) return stop(kappa_status::undefined);
    const double a_divisor = m_minus_1 * std::sqrt(nh);
    const double twice_h = 2 * (h - 1);
    double sum_imbalance = 0;  // sum_j R_j
    for (std::size_t j = 0; j < q; ++j) {
        const std::int64_t tj = f.category_total[j];
        if (tj == 0) continue;
        const __int128 gap = t_int - 2 * static_cast<__int128>(tj);
        const double imbalance = to_double(gap * gap) / t2;  // 1 - 4 p_j q_j
        const double divisor = m * pq[j];
        if (!(divisor > 0)) return stop(kappa_status::undefined);
        const double rj = m_minus_h * imbalance / divisor;
        sum_imbalance += rj;
        const double argument = twice_h + rj;
        if (!(argument > 0)) return stop(kappa_status::undefined);
        r.se0[j] = std::sqrt(argument) / a_divisor;
    }
    const double argument = twice_h + sum_imbalance;
    const double balance = s1 * s1 - s2;
    if (!(argument > 0) || !(balance > 0)) return stop(kappa_status::undefined);
    r.se0[q] = std::sqrt(argument) * std::sqrt(balance) / (a_divisor * s1);

    for (std::size_t j = 0; j <= q; ++j) {
        if (r.se0[j] > 0) {
            r.z[j] = r.kappa[j] / r.se0[j];
            r.p[j] = upper_tail_of(r.z[j]);
        } else if (j == q) {
            return stop(kappa_status::undefined);
        }
        if (!std::isfinite(r.kappa[j]) || !std::isfinite(r.se0[j]) || !std::isfinite(r.z[j])) {
            return stop(kappa_status::undefined);
        }
    }
    r.pe = 1 - s1;
    r.po = r.kappa[q] * s1 + r.pe;
    return r;
}
