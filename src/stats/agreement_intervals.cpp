// SPDX-License-Identifier: Apache-2.0
// The linearized variance of the pooled many-rater kappa; the derivation
// and the names used here are in docs/intervals.md. Every difference that
// the counts allow is formed from whole numbers first (T - N for N (M - 1),
// T^2 - sum t_j^2 for T^2 (1 - Pe), N n_i - T for N (n_i - M)), and every
// standard error from terms centred on their mean, so that no variance is a
// small difference of large sums.
#include "stats/agreement_intervals.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "run/run_context.h"
#include "stats/folded_rows.h"
#include "stats/kappa.h"
#include "stats/other_coefficients.h"

namespace {

// sum_j t_j (T x_ij - t_j n_i) = T sum_j t_j x_ij - n_i sum_j t_j^2, which
// is T^2 (sum_j p_j x_ij - n_i sum_j p_j^2), exact: it can pass 2^63.
double chance_deviation(const folded_row& row, const folded_rows& f, std::int64_t squared_totals) {
    std::int64_t weighted = 0;  // sum_j t_j x_ij, at most 25 x 2^28 x 2^15
    for (std::size_t j = 0; j < row.counts.size(); ++j) {
        if (row.counts[j] != 0) weighted += f.category_total[j] * row.counts[j];
    }
    const __int128 sum = static_cast<__int128>(f.total) * weighted - static_cast<__int128>(row.ratings) * squared_totals;
    return static_cast<double>(sum);
}

}  // namespace

void kappa_intervals(const folded_rows& f, const kappa_results& classic, double level,
                     agreement_intervals& out) {
    const std::size_t k = static_cast<std::size_t>(f.n_categories);
    const std::size_t rows = f.rows.size();
    const double n_subjects = static_cast<double>(f.subjects);
    const double t = static_cast<double>(f.total);
    const int df = static_cast<int>(f.subjects) - 1;
    const double t_factor = interval_factor(df, level);
    // Fewer than two subjects with two or more ratings: no standard error.
    // One distinct row, or every paired subject unanimous: exactly 0.
    const bool too_few = f.paired_subjects < 2;
    const bool exact_zero = rows == 1 || f.paired_unanimous;

    // The sums of D_i = (n_i^2 - sum_j x_ij^2) / n_i and of its half on
    // the table "category j or not", z_ij = x_ij (n_i - x_ij) / n_i.
    double sum_d = 0;
    std::vector<double> sum_z(k, 0.0);
    for (const folded_row& row : f.rows) {
        const double times = static_cast<double>(row.times);
        const double n = static_cast<double>(row.ratings);
        sum_d += times * (static_cast<double>(row.ratings * row.ratings - row.squares) / n);
        for (std::size_t j = 0; j < k; ++j) {
            const std::int64_t x = row.counts[j];
            if (x == 0) continue;
            sum_z[j] += times * (static_cast<double>(x * (row.ratings - x)) / n);
        }
    }
    std::int64_t squared_totals = 0;
    for (std::int64_t tj : f.category_total) squared_totals += tj * tj;
    const std::int64_t chance_numerator = f.total * f.total - squared_totals;  // T^2 (1 - Pe)
    const double excess = static_cast<double>(f.total - f.subjects);           // N (M - 1)

    // The overall kappa: 1 - kappa = sum D / (N (M - 1) S).
    const double overall_scale = excess * (static_cast<double>(chance_numerator) / (t * t));
    const double overall_rest = sum_d / overall_scale;  // 1 - kappa
    const double mean_d = sum_d / n_subjects;

    // kappa_j: 1 - kappa_j = sum z_j / (N (M - 1) p_j q_j).
    std::vector<double> scale(k, 0.0);
    std::vector<double> rest(k, 0.0);
    std::vector<double> pq_numerator(k, 0.0);  // t_j (T - t_j)
    for (std::size_t j = 0; j < k; ++j) {
        const std::int64_t tj = f.category_total[j];
        pq_numerator[j] = static_cast<double>(tj * (f.total - tj));
        scale[j] = excess * (pq_numerator[j] / (t * t));
        rest[j] = scale[j] > 0 ? sum_z[j] / scale[j] : 0;
    }
    std::vector<double> mean_z(k, 0.0);
    for (std::size_t j = 0; j < k; ++j) mean_z[j] = sum_z[j] / n_subjects;

    // Every row's deviation kappa*_i - kappa, overall and per category:
    //   - N (D_i - mean D) / (N (M - 1) S) + (1 - kappa) (N n_i - T) / (T - N)
    //   - 2 (1 - kappa) N H_i / (T (T^2 - sum t_j^2)),
    // and on the table "category j or not"
    //   - N (z_ij - mean z_j) / (N (M - 1) p_j q_j) + (1 - kappa_j) (N n_i - T) / (T - N)
    //   - (1 - kappa_j) N (2 t_j - T) (T x_ij - t_j n_i) / (T t_j (T - t_j)).
    // The factors that do not depend on the row are formed once.
    std::vector<double> d_factor(k, 0.0);        // -N / (N (M - 1) p_j q_j)
    std::vector<double> balance_factor(k, 0.0);  // (1 - kappa_j) N / (T t_j (T - t_j))
    std::vector<double> excess_share(k, 0.0);    // 2 t_j - T
    for (std::size_t j = 0; j < k; ++j) {
        if (!(scale[j] > 0)) continue;
        excess_share[j] = static_cast<double>(2 * f.category_total[j] - f.total);
        d_factor[j] = -n_subjects / scale[j];
        balance_factor[j] = rest[j] * n_subjects / (t * pq_numerator[j]);
    }
    const double overall_d_factor = -n_subjects / overall_scale;
    const double overall_h_factor = 2 * overall_rest * n_subjects / (t * static_cast<double>(chance_numerator));
    std::vector<double> overall_terms(rows);
    std::vector<std::vector<double>> category_terms(k, std::vector<double>(rows));
    std::vector<double> zero_cell_terms(k, 0.0);
    std::int64_t zero_cells_ratings = -1;
    for (std::size_t r = 0; r < rows; ++r) {
        const folded_row& row = f.rows[r];
        const double n = static_cast<double>(row.ratings);
        const double spread = static_cast<double>(f.subjects * row.ratings - f.total) / excess;  // (n_i - M) / (M - 1)
        const double d = static_cast<double>(row.ratings * row.ratings - row.squares) / n;
        overall_terms[r] = overall_d_factor * (d - mean_d) + overall_rest * spread -
                           overall_h_factor * chance_deviation(row, f, squared_totals);
        // The term of category j for x_ij = x; a cell of 0 depends on n_i
        // alone, so it is formed once for each number of ratings (the rows
        // come ordered by it).
        auto term = [&](std::size_t j, std::int64_t x) {
            const std::int64_t tj = f.category_total[j];
            const double z = x == 0 ? 0.0 : static_cast<double>(x * (row.ratings - x)) / n;
            const double balance = excess_share[j] * static_cast<double>(f.total * x - tj * row.ratings);
            return d_factor[j] * (z - mean_z[j]) + rest[j] * spread - balance_factor[j] * balance;
        };
        if (row.ratings != zero_cells_ratings) {
            zero_cells_ratings = row.ratings;
            for (std::size_t j = 0; j < k; ++j) zero_cell_terms[j] = scale[j] > 0 ? term(j, 0) : 0.0;
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (!(scale[j] > 0)) continue;
            const std::int64_t x = row.counts[j];
            category_terms[j][r] = x == 0 ? zero_cell_terms[j] : term(j, x);
        }
    }

    const std::vector<double> weights = row_weights(f);
    out.level = level;
    out.df = df;
    out.t = t_factor;
    out.ratings = f.total;
    out.category_ratings = f.category_total;
    out.category.clear();
    out.category_classic.clear();
    for (std::size_t j = 0; j < k; ++j) {
        out.category_classic.push_back(classic.kappa[j]);
        if (f.category_total[j] == 0) {
            out.category.push_back(value_only(classic.kappa[j], estimate_note::unused_category, df));
            continue;
        }
        out.category.push_back(linearized_estimate(1 - rest[j], centred_squares(weights, category_terms[j]),
                                                   f.subjects, df, t_factor, too_few, exact_zero));
    }
    out.overall_classic = classic.kappa[k];
    out.overall = linearized_estimate(1 - overall_rest, centred_squares(weights, overall_terms), f.subjects,
                                      df, t_factor, too_few, exact_zero);
}

agreement_intervals compute_agreement_intervals(const run_context& ctx, const kappa_results& classic,
                                                double level) {
    const folded_rows rows = fold_rows(ctx.counts.rows, ctx.n_categories);
    agreement_intervals out;
    kappa_intervals(rows, classic, level, out);
    other_coefficients(rows, out);
    return out;
}
