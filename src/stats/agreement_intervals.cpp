// SPDX-License-Identifier: Apache-2.0
// The linearized variance of the pooled many-rater kappa; the derivation
// and the names used here are in docs/intervals.md.
#include "stats/agreement_intervals.h"

#include <cmath>
#include <cstddef>

#include "run/run_context.h"
#include "stats/kappa.h"
#include "stats/other_coefficients.h"
#include "stats/subject_cells.h"

namespace {

// The coefficients of one category's linearized deviation
//   B (D_ij - mean D_j) + E (x_ij - mean x_j) + C (n_i - M),
// split into the part that a cell of 0 also has, w = A + C (n_i - M), and
// the part of the cell's own count, u = B D_ij + E x_ij.
struct category_terms {
    double b = 0;
    double e = 0;
    double c = 0;
    double a = 0;
    double sum_u = 0;  // the sum over the cells that are not 0 of u (2 w + u)
};

}  // namespace

void kappa_intervals(const subject_cells& s, const kappa_results& classic, double level,
                     agreement_intervals& out) {
    const int k = s.n_categories;
    const std::size_t rows = s.ratings.size();
    const double n_subjects = s.subjects;
    const double t = s.total;
    const double m = t / n_subjects;
    const int df = static_cast<int>(n_subjects) - 1;
    const double t_factor = interval_factor(df, level);

    // First pass: the means of D_i = n_i - sum_j x_ij^2 / n_i and of its
    // counterpart D_ij = 2 x_ij (n_i - x_ij) / n_i on the table "category j
    // or not", which is 0 for a cell of 0.
    double sum_d = 0;
    std::vector<double> sum_dj(static_cast<std::size_t>(k), 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
        const double times = s.times[i];
        const double n = s.ratings[i];
        const double inverse = times / n;
        sum_d += (n * n - s.squares[i]) * inverse;
        for (std::uint32_t c = s.first[i]; c < s.first[i + 1]; ++c) {
            const double x = s.cells[c].count;
            sum_dj[static_cast<std::size_t>(s.cells[c].category)] += 2 * x * (n - x) * inverse;
        }
    }

    // The overall kappa in double and the coefficients of its deviation.
    const double chance = s.chance_disagreement;  // S = 1 - sum_j p_j^2
    const double mean_d = sum_d / n_subjects;
    const double kappa = 1 - mean_d / ((m - 1) * chance);
    const double agree_chance = 1 - chance;       // sum_j p_j^2
    const double d_factor = -1 / ((m - 1) * chance);
    const double n_factor = (1 - kappa) / (m - 1);
    const double e_factor = -2 * (1 - kappa) / (m * chance);

    std::vector<double> share(static_cast<std::size_t>(k));
    std::vector<category_terms> terms(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        const double tj = s.category_total[jj];
        const double p = tj / t;
        share[jj] = p;
        if (tj == 0) continue;
        const double chance_j = 2 * (tj * (t - tj)) / (t * t);  // 2 p_j q_j
        const double mean_dj = sum_dj[jj] / n_subjects;
        const double kappa_j = 1 - mean_dj / ((m - 1) * chance_j);
        category_terms& ct = terms[jj];
        ct.b = -1 / ((m - 1) * chance_j);
        ct.e = -2 * (1 - kappa_j) * (p - (1 - p)) / (m * chance_j);
        ct.c = (1 - kappa_j) / (m - 1) - ct.e * p;
        ct.a = -ct.b * mean_dj - ct.e * (tj / n_subjects);
    }

    // Second pass: the deviations of every subject, once per row.
    double sum_overall = 0;
    double sum_dn = 0;
    double sum_dn2 = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double times = s.times[i];
        const double n = s.ratings[i];
        const double inverse = 1 / n;
        const double dn = n - m;
        sum_dn += times * dn;
        sum_dn2 += times * dn * dn;
        double chance_sum = 0;  // sum_j p_j x_ij
        for (std::uint32_t c = s.first[i]; c < s.first[i + 1]; ++c) {
            const std::size_t j = static_cast<std::size_t>(s.cells[c].category);
            const double x = s.cells[c].count;
            chance_sum += share[j] * x;
            category_terms& ct = terms[j];
            const double u = ct.b * (2 * x * (n - x) * inverse) + ct.e * x;
            const double w = ct.a + ct.c * dn;
            ct.sum_u += times * u * (2 * w + u);
        }
        const double d = (n * n - s.squares[i]) * inverse;
        const double deviation =
            d_factor * (d - mean_d) + n_factor * dn + e_factor * (chance_sum - agree_chance * n);
        sum_overall += times * deviation * deviation;
    }

    const double pairs = n_subjects * (n_subjects - 1);
    out.level = level;
    out.df = df;
    out.t = t_factor;
    out.ratings = static_cast<std::int64_t>(t);
    out.category_ratings.clear();
    for (double tj : s.category_total) out.category_ratings.push_back(static_cast<std::int64_t>(tj));
    out.category.clear();
    for (int j = 0; j < k; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        const double value = classic.kappa[jj];
        if (s.category_total[jj] == 0) {
            out.category.push_back(value_only(value, estimate_note::unused_category));
            continue;
        }
        const category_terms& ct = terms[jj];
        // Every subject's w squared, plus what its own cell adds.
        double sum = n_subjects * ct.a * ct.a + 2 * ct.a * ct.c * sum_dn + ct.c * ct.c * sum_dn2 + ct.sum_u;
        if (sum < 0) sum = 0;  // rounding of a variance that is 0
        out.category.push_back(interval_estimate(value, std::sqrt(sum / pairs), df, t_factor));
    }
    out.overall = interval_estimate(classic.kappa[static_cast<std::size_t>(k)], std::sqrt(sum_overall / pairs),
                                    df, t_factor);
}

agreement_intervals compute_agreement_intervals(const run_context& ctx, const kappa_results& classic,
                                                double level) {
    const subject_cells cells = read_subject_cells(ctx);
    agreement_intervals out;
    kappa_intervals(cells, classic, level, out);
    other_coefficients(cells, out);
    return out;
}
