// SPDX-License-Identifier: Apache-2.0
// Notation (docs/intervals.md): subjects i = 1..n, r_ik ratings of subject
// i in category k, r_i = sum_k r_ik, q categories, n2 the number of
// subjects with r_i >= 2. Subjects with the same counts are one row of
// subject_cells, and every sum over them is weighted by its `times`.
#include "stats/other_coefficients.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "stats/interval_record.h"
#include "stats/subject_cells.h"

namespace {

// The agreement of subject i: sum_k r_ik (r_ik - 1), divided by r_i (r_i - 1).
double pair_agreement(const subject_cells& s, std::size_t i) {
    const double r = s.ratings[i];
    return (s.squares[i] - r) / (r * (r - 1));
}

// sum_k r_ik w_k over the cells of subject i.
double weighted_sum(const subject_cells& s, std::size_t i, const std::vector<double>& w) {
    double sum = 0;
    for (std::uint32_t c = s.first[i]; c < s.first[i + 1]; ++c) {
        sum += s.cells[c].count * w[static_cast<std::size_t>(s.cells[c].category)];
    }
    return sum;
}

// Gwet's AC1 and Brennan-Prediger share pa and the form of their
// linearized values:
//   c = (pa - pe) / (1 - pe),
//   c_i = (n / n2) (pa_i - pe [r_i >= 2]) / (1 - pe),
//   c*_i = c_i - 2 (1 - c) (pe_i - pe) / (1 - pe),
//   Var(c) = sum_i (c*_i - c)^2 / (n (n - 1)).
// n2 is taken as fixed, as irrCAC does. For Brennan-Prediger pe_i = pe.
void gwet_coefficients(const subject_cells& s, agreement_intervals& out) {
    const std::size_t rows = s.ratings.size();
    const double n = s.subjects;
    const int q = s.n_categories;

    // pa and the shares pi_k = (1 / n) sum_i r_ik / r_i.
    double sum_pa = 0;
    double n2 = 0;
    std::vector<double> pi(static_cast<std::size_t>(q), 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
        const double times = s.times[i];
        const double r = s.ratings[i];
        if (r >= 2) {
            sum_pa += times * pair_agreement(s, i);
            n2 += times;
        }
        for (std::uint32_t c = s.first[i]; c < s.first[i + 1]; ++c) {
            pi[static_cast<std::size_t>(s.cells[c].category)] += times * s.cells[c].count / r;
        }
    }
    const double pa = sum_pa / n2;
    double sum_pi_qi = 0;
    for (double& p : pi) {
        p /= n;
        sum_pi_qi += p * (1 - p);
    }
    const double pe_ac1 = sum_pi_qi / (q - 1);
    const double pe_bp = 1.0 / q;
    const double ac1 = (pa - pe_ac1) / (1 - pe_ac1);
    const double bp = (pa - pe_bp) / (1 - pe_bp);

    double sum_ac1 = 0;
    double sum_bp = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double times = s.times[i];
        const double r = s.ratings[i];
        const bool paired = r >= 2;
        const double pa_i = paired ? pair_agreement(s, i) : 0;
        // pe_i = sum_k r_ik (1 - pi_k) / (r_i (q - 1))
        const double pe_i = (r - weighted_sum(s, i, pi)) / (r * (q - 1));
        const double c_ac1 = (n / n2) * (pa_i - (paired ? pe_ac1 : 0)) / (1 - pe_ac1) -
                             2 * (1 - ac1) * (pe_i - pe_ac1) / (1 - pe_ac1);
        const double c_bp = (n / n2) * (pa_i - (paired ? pe_bp : 0)) / (1 - pe_bp);
        sum_ac1 += times * (c_ac1 - ac1) * (c_ac1 - ac1);
        sum_bp += times * (c_bp - bp) * (c_bp - bp);
    }
    const double pairs = n * (n - 1);
    const int df = static_cast<int>(n) - 1;
    const double t = df == out.df ? out.t : interval_factor(df, out.level);
    out.gwet_ac1 = interval_estimate(ac1, std::sqrt(sum_ac1 / pairs), df, t);
    out.brennan_prediger = interval_estimate(bp, std::sqrt(sum_bp / pairs), df, t);
}

// Krippendorff's alpha over the n' subjects with r_i >= 2, of mean r' and
// with epsilon = 1 / sum r_i:
//   pa' = (1 / n') sum_i sum_k r_ik (r_ik - 1) / (r' (r_i - 1)),
//   pa = (1 - epsilon) pa' + epsilon, pi_k = (1 / n') sum_i r_ik / r',
//   pe = sum_k pi_k^2, alpha = (pa - pe) / (1 - pe), alpha' = (pa' - pe) / (1 - pe),
//   a_i = sum_k r_ik (r_ik - 1) / (r' (r_i - 1)) - pa (r_i - r') / r',
//   e_i = sum_k r_ik pi_k / r' - pe (r_i - r') / r',
//   alpha*_i = (a_i - pe) / (1 - pe) - 2 (1 - alpha') (e_i - pe) / (1 - pe),
//   Var(alpha) = sum_i (alpha*_i - alpha')^2 / (n' (n' - 1)), with n' - 1
// degrees of freedom.
void krippendorff_alpha(const subject_cells& s, agreement_intervals& out) {
    const std::size_t rows = s.ratings.size();
    const int q = s.n_categories;
    double n_paired = 0;
    double sum_r = 0;
    double sum_term = 0;  // sum_i sum_k r_ik (r_ik - 1) / (r_i - 1)
    std::vector<double> pi(static_cast<std::size_t>(q), 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
        const double times = s.times[i];
        const double r = s.ratings[i];
        if (r < 2) continue;
        n_paired += times;
        sum_r += times * r;
        sum_term += times * (s.squares[i] - r) / (r - 1);
        for (std::uint32_t c = s.first[i]; c < s.first[i + 1]; ++c) {
            pi[static_cast<std::size_t>(s.cells[c].category)] += times * s.cells[c].count;
        }
    }
    if (n_paired < 1) {
        out.krippendorff_alpha = undefined_estimate(estimate_note::too_few_subjects);
        return;
    }
    const double r_mean = sum_r / n_paired;
    const double epsilon = 1 / sum_r;
    const double pa_prime = sum_term / (r_mean * n_paired);
    const double pa = (1 - epsilon) * pa_prime + epsilon;
    double pe = 0;
    for (double& p : pi) {
        p /= sum_r;  // (1 / n') sum_i r_ik / r'
        pe += p * p;
    }
    if (!(pe < 1)) {
        out.krippendorff_alpha = undefined_estimate(estimate_note::no_chance_disagreement);
        return;
    }
    const double alpha = (pa - pe) / (1 - pe);
    const double alpha_prime = (pa_prime - pe) / (1 - pe);
    if (n_paired < 2) {
        out.krippendorff_alpha = value_only(alpha, estimate_note::too_few_subjects);
        return;
    }
    double sum = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const double r = s.ratings[i];
        if (r < 2) continue;
        const double spread = (r - r_mean) / r_mean;
        const double a_i = (s.squares[i] - r) / (r_mean * (r - 1)) - pa * spread;
        const double e_i = weighted_sum(s, i, pi) / r_mean - pe * spread;
        const double star = (a_i - pe) / (1 - pe) - 2 * (1 - alpha_prime) * (e_i - pe) / (1 - pe);
        sum += s.times[i] * (star - alpha_prime) * (star - alpha_prime);
    }
    const int df = static_cast<int>(n_paired) - 1;
    const double t = df == out.df ? out.t : interval_factor(df, out.level);
    out.krippendorff_alpha = interval_estimate(alpha, std::sqrt(sum / (n_paired * (n_paired - 1))), df, t);
}

}  // namespace

void other_coefficients(const subject_cells& cells, agreement_intervals& out) {
    gwet_coefficients(cells, out);
    krippendorff_alpha(cells, out);
}
