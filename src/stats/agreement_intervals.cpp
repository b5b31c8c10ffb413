// SPDX-License-Identifier: Apache-2.0
// The linearized variance of the pooled many-rater kappa; the derivation
// and the names used here are in docs/intervals.md. Every difference that
// the counts allow is formed from whole numbers first (T - N for N (M - 1),
// T^2 - sum t_j^2 for T^2 (1 - Pe), N n_i - T for N (n_i - M)), and every
// standard error from terms centred on their mean, so that no variance is a
// small difference of large sums.
#include "stats/agreement_intervals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/folded_rows.h"
#include "stats/kappa.h"
#include "stats/pooled_kappa.h"
#include "stats/numeric/wide_integer.h"

namespace {

// sum_j t_j (T x_ij - t_j n_i) = T sum_j t_j x_ij - n_i sum_j t_j^2, which
// is T^2 (sum_j p_j x_ij - n_i sum_j p_j^2), exact: it can pass 2^63.
double chance_deviation(const folded_row& row, const folded_rows& f, __int128 squared_totals) {
    __int128 weighted = 0;  // sum_j t_j x_ij, at most T n_i
    for (const rated_cell& cell : cells_of(f, row)) {
        weighted += static_cast<__int128>(f.category_total[static_cast<std::size_t>(cell.category)]) * cell.count;
    }
    return exact_difference(f.total, weighted, row.ratings, squared_totals);
}

// The intervals of the kappas, with `shown` (k per category, then the
// overall) the values of the results section kept beside them.
void kappa_intervals_shown(const folded_rows& f, std::span<const double> shown, double level,
                           agreement_intervals& out) {
    const std::size_t k = static_cast<std::size_t>(f.n_categories);
    const std::size_t rows = f.rows.size();
    const double n_subjects = static_cast<double>(f.subjects);
    const double t = static_cast<double>(f.total);
    const std::int64_t df = f.subjects - 1;
    const double t_factor = interval_factor(df, level);
    // Fewer than two subjects with two or more ratings: no standard error.
    // One distinct row, or every paired subject unanimous: exactly 0.
    const bool too_few = f.paired_subjects < 2;
    const bool exact_zero = rows == 1 || f.paired_unanimous;

    // The sums of D_i = (n_i^2 - sum_j x_ij^2) / n_i and of its half on
    // the table "category j or not", z_ij = x_ij (n_i - x_ij) / n_i.
    double sum_d = 0;
    std::vector<double> sum_z(k, 0.0);
    std::vector<std::int64_t> rating_subjects(k, 0);  // the subjects with a rating in category j
    for (const folded_row& row : f.rows) {
        const double times = static_cast<double>(row.times);
        const double n = static_cast<double>(row.ratings);
        sum_d += times * (disagreeing(row) / n);
        for (const rated_cell& cell : cells_of(f, row)) {
            const std::int64_t x = cell.count;
            if (x > 0) rating_subjects[static_cast<std::size_t>(cell.category)] += row.times;
            sum_z[static_cast<std::size_t>(cell.category)] +=
                times * (to_double(static_cast<__int128>(x) * (row.ratings - x)) / n);
        }
    }
    __int128 squared_totals = 0;
    for (std::int64_t tj : f.category_total) squared_totals += static_cast<__int128>(tj) * tj;
    const __int128 chance_numerator = static_cast<__int128>(f.total) * f.total - squared_totals;  // T^2 (1 - Pe)
    const double excess = static_cast<double>(f.total - f.subjects);           // N (M - 1)

    // The overall kappa: 1 - kappa = sum D / (N (M - 1) S).
    const double overall_scale = pooled_kappa_scale(f.total, f.subjects, chance_numerator);
    const double overall_rest = sum_d / overall_scale;  // 1 - kappa
    const double mean_d = sum_d / n_subjects;

    // kappa_j: 1 - kappa_j = sum z_j / (N (M - 1) p_j q_j).
    std::vector<double> scale(k, 0.0);
    std::vector<double> rest(k, 0.0);
    std::vector<double> pq_numerator(k, 0.0);  // t_j (T - t_j)
    for (std::size_t j = 0; j < k; ++j) {
        const std::int64_t tj = f.category_total[j];
        pq_numerator[j] = to_double(static_cast<__int128>(tj) * (f.total - tj));
        scale[j] = excess * (pq_numerator[j] / (t * t));
        // Where no subject has two ratings (N (M - 1) = 0), 0 / 0: no
        // value, as for the overall kappa.
        rest[j] = pq_numerator[j] > 0 ? sum_z[j] / scale[j] : 0;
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
    const double overall_h_factor = 2 * overall_rest * n_subjects / (t * to_double(chance_numerator));
    std::vector<double> overall_terms(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const folded_row& row = f.rows[r];
        const double n = static_cast<double>(row.ratings);
        // (n_i - M) / (M - 1)
        const double spread = to_double(static_cast<__int128>(f.subjects) * row.ratings - f.total) / excess;
        const double d = disagreeing(row) / n;
        overall_terms[r] = overall_d_factor * (d - mean_d) + overall_rest * spread -
                           overall_h_factor * chance_deviation(row, f, squared_totals);
    }

    // The term of category j depends on x_ij and n_i only. The rows come
    // ordered by n_i, so each run of rows with the same n_i (a block) is
    // read twice: once for the weight of its cells of 0 in each category,
    // then for the terms of its cells that are not 0. A cell of 0 enters
    // once per block and category, as its term with the weight of all the
    // block's rows where that category is 0, at the place of the first of
    // those rows; where a block has one such row per category (always with
    // two categories) the sums run exactly as over every row.
    // Category j takes a term per cell that is not 0 and at most one per
    // block for its cells of 0: where the categories times the rows are
    // many, its terms are reserved for those, so that the memory follows
    // the cells; otherwise for every row (the fewest instructions).
    const bool many = k * rows > many_category_rows;
    std::vector<std::size_t> category_entries;
    if (many) {
        std::size_t blocks = 0;
        category_entries.assign(k, 0);
        for (std::size_t r = 0; r < rows; ++r) {
            if (r == 0 || f.rows[r].ratings != f.rows[r - 1].ratings) ++blocks;
            for (const rated_cell& cell : cells_of(f, f.rows[r])) {
                ++category_entries[static_cast<std::size_t>(cell.category)];
            }
        }
        for (std::size_t& entries : category_entries) entries += blocks;
    }
    std::vector<std::vector<double>> category_weights(k);
    std::vector<std::vector<double>> category_terms(k);
    for (std::size_t j = 0; j < k; ++j) {
        if (!(scale[j] > 0)) continue;
        const std::size_t entries = many ? category_entries[j] : rows;
        category_weights[j].reserve(entries);
        category_terms[j].reserve(entries);
    }
    std::vector<std::int64_t> zero_weight(k);  // the block's subjects with x_ij = 0
    std::vector<std::size_t> next_row(k);      // the row after category j's last cell that is not 0
    std::vector<double> zero_term(k);
    for (std::size_t start = 0; start < rows;) {
        const std::int64_t ratings = f.rows[start].ratings;
        const double n = static_cast<double>(ratings);
        const double spread = to_double(static_cast<__int128>(f.subjects) * ratings - f.total) / excess;
        std::size_t end = start;
        std::int64_t block_weight = 0;
        std::fill(zero_weight.begin(), zero_weight.end(), 0);
        for (; end < rows && f.rows[end].ratings == ratings; ++end) {
            const folded_row& row = f.rows[end];
            block_weight += row.times;
            for (const rated_cell& cell : cells_of(f, row)) zero_weight[static_cast<std::size_t>(cell.category)] -= row.times;
        }
        auto term = [&](std::size_t j, std::int64_t x) {
            const std::int64_t tj = f.category_total[j];
            const double z = x == 0 ? 0.0 : to_double(static_cast<__int128>(x) * (ratings - x)) / n;
            const __int128 share_gap = static_cast<__int128>(f.total) * x - static_cast<__int128>(tj) * ratings;
            const double balance = excess_share[j] * to_double(share_gap);
            return d_factor[j] * (z - mean_z[j]) + rest[j] * spread - balance_factor[j] * balance;
        };
        auto add_zero_cells = [&](std::size_t j) {
            category_weights[j].push_back(static_cast<double>(zero_weight[j]));
            category_terms[j].push_back(zero_term[j]);
            zero_weight[j] = 0;
        };
        for (std::size_t j = 0; j < k; ++j) {
            zero_weight[j] += block_weight;
            next_row[j] = start;
            zero_term[j] = scale[j] > 0 ? term(j, 0) : 0.0;
        }
        for (std::size_t r = start; r < end; ++r) {
            const folded_row& row = f.rows[r];
            const double times = static_cast<double>(row.times);
            for (const rated_cell& cell : cells_of(f, row)) {
                const std::size_t j = static_cast<std::size_t>(cell.category);
                const std::int64_t x = cell.count;
                if (!(scale[j] > 0)) continue;
                if (zero_weight[j] != 0 && r > next_row[j]) add_zero_cells(j);
                next_row[j] = r + 1;
                category_weights[j].push_back(times);
                category_terms[j].push_back(term(j, x));
            }
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (zero_weight[j] != 0 && scale[j] > 0) add_zero_cells(j);
        }
        start = end;
    }

    const std::vector<double> weights = row_weights(f);
    out.level = level;
    out.df = df;
    out.t = t_factor;
    out.ratings = f.total;
    out.most_ratings = f.rows.empty() ? 0 : f.rows.back().ratings;
    out.category_ratings = f.category_total;
    out.category.clear();
    out.category_classic.clear();
    for (std::size_t j = 0; j < k; ++j) {
        out.category_classic.push_back(shown[j]);
        if (f.category_total[j] == 0) {
            out.category.push_back(value_only(shown[j], estimate_note::unused_category, df));
            continue;
        }
        estimate& e = out.category.emplace_back(linearized_estimate(
            1 - rest[j], centred_squares(category_weights[j], category_terms[j]), f.subjects, df, t_factor, too_few,
            exact_zero));
        // The linearized interval of a category few subjects rate covers
        // less often than its level says (bench/coverage).
        e.few_subjects = e.has_se && rating_subjects[j] < few_subjects_threshold;
    }
    out.category_subjects = std::move(rating_subjects);
    out.overall_classic = shown[k];
    estimate& overall = out[bootstrap_estimate::overall];
    overall = linearized_estimate(1 - overall_rest, centred_squares(weights, overall_terms), f.subjects, df, t_factor,
                                  too_few, exact_zero);
    // With two categories each category's kappa is the overall kappa, and
    // the report shows only that line: it carries the rarer one's mark.
    if (k == 2) overall.few_subjects = out.category[0].few_subjects || out.category[1].few_subjects;
}

}  // namespace

void kappa_intervals(const folded_rows& f, const kappa_results& classic, double level,
                     agreement_intervals& out) {
    const std::size_t k = static_cast<std::size_t>(f.n_categories);
    std::vector<double> shown(k + 1);
    for (std::size_t j = 0; j <= k; ++j) shown[j] = classic.kappa[j];
    kappa_intervals_shown(f, shown, level, out);
}

void kappa_intervals(const folded_rows& f, std::span<const double> shown_kappas, double level,
                     agreement_intervals& out) {
    kappa_intervals_shown(f, shown_kappas, level, out);
}
