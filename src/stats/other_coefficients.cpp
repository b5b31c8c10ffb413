// SPDX-License-Identifier: Apache-2.0
// Notation (docs/intervals.md): subjects i = 1..n, r_ik ratings of subject
// i in category k, r_i = sum_k r_ik, q categories, n2 the number of
// subjects with r_i >= 2. Subjects with the same counts are one folded row,
// and every sum over them is weighted by its `times`, in the rows' order.
// Agreements near 1 are carried as their distance from 1, formed from
// whole numbers: 1 - pa_i = (r_i^2 - sum_k r_ik^2) / (r_i (r_i - 1)).
#include "stats/other_coefficients.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/folded_rows.h"
#include "stats/interval_record.h"
#include "stats/numeric/wide_integer.h"

namespace {

// Gwet's AC1, Brennan-Prediger, percent agreement and Fleiss' kappa with
// subjects weighted equally share pa and the form of their linearized
// values:
//   c = (pa - pe) / (1 - pe),
//   c_i = (n / n2) (pa_i - pe [r_i >= 2]) / (1 - pe),
//   c*_i = c_i - 2 (1 - c) (pe_i - pe) / (1 - pe),
//   Var(c) = sum_i (c*_i - mean c*)^2 / (n (n - 1)), mean c* = c.
// n2 is taken as fixed, as irrCAC does. They differ in the chance
// agreement only:
//   AC1: pe = sum_k pi_k (1 - pi_k) / (q - 1), pe_i = sum_k r_ik (1 - pi_k) / (r_i (q - 1)),
//   Brennan-Prediger: pe = pe_i = 1 / q,
//   percent agreement: pe = pe_i = 0,
//   Fleiss: pe = sum_k pi_k^2, pe_i = sum_k pi_k r_ik / r_i.
// A constant added to every c*_i changes nothing, so c_i is taken as
// (n / n2) ([r_i >= 2] lead - (1 - pa_i) / (1 - pe) [r_i >= 2]) with lead
// 0 when every subject is paired, 1 otherwise.
//
// Fleiss' 1 - pe vanishes as one category takes every rating, so it is
// formed from the shares' distances from 1, 1 - pe = sum_k pi_k (1 - pi_k)
// with 1 - pi_k = (1 / n) sum_i (r_i - r_ik) / r_i, whose subjects without
// category k count as a whole number. pe_i - pe is formed directly:
// formed from the distances too, it moved no standard error of shares down
// to 1e-5 by more than a relative 1e-11.
void gwet_coefficients(const folded_rows& f, agreement_intervals& out) {
    const std::size_t rows = f.rows.size();
    const std::size_t q = static_cast<std::size_t>(f.n_categories);
    const double n = static_cast<double>(f.subjects);
    const double n2 = static_cast<double>(f.paired_subjects);
    const std::int64_t df = f.subjects - 1;
    const double t = df == out.df ? out.t : interval_factor(df, out.level);
    const bool too_few = f.paired_subjects < 2;
    const bool exact_zero = rows == 1 || (f.paired_unanimous && f.single_subjects == 0);
    if (f.paired_subjects < 1) {
        for (const bootstrap_estimate e : {bootstrap_estimate::gwet_ac1, bootstrap_estimate::brennan_prediger,
                                           bootstrap_estimate::percent_agreement,
                                           bootstrap_estimate::fleiss_subject_weighted}) {
            out[e] = undefined_estimate(estimate_note::too_few_subjects, df);
        }
        return;
    }

    // 1 - pa, the shares pi_k = (1 / n) sum_i r_ik / r_i and 1 - pi_k.
    double sum_apart = 0;  // sum over the paired subjects of 1 - pa_i
    std::vector<double> pi(q, 0.0);
    std::vector<double> pi_rest(q, 0.0);          // sum over the subjects with category k of (r_i - r_ik) / r_i
    std::vector<std::int64_t> holding(q, 0);      // the subjects with category k
    for (const folded_row& row : f.rows) {
        const double times = static_cast<double>(row.times);
        const double r = static_cast<double>(row.ratings);
        if (row.ratings >= 2) sum_apart += times * (disagreeing(row) / (r * (r - 1)));
        for (const rated_cell& cell : cells_of(f, row)) {
            const std::size_t k = static_cast<std::size_t>(cell.category);
            pi[k] += times * (static_cast<double>(cell.count) / r);
            pi_rest[k] += times * (static_cast<double>(row.ratings - cell.count) / r);
            holding[k] += row.times;
        }
    }
    const double apart = sum_apart / n2;  // 1 - pa
    double sum_pi2 = 0;
    double rest_fleiss = 0;  // 1 - sum_k pi_k^2
    for (std::size_t k = 0; k < q; ++k) {
        pi[k] /= n;
        sum_pi2 += pi[k] * pi[k];
        rest_fleiss += pi[k] * ((static_cast<double>(f.subjects - holding[k]) + pi_rest[k]) / n);
    }
    const double qd = static_cast<double>(q);
    // AC1: 1 - pe = (q - 2 + sum pi_k^2) / (q - 1).
    const double rest_ac1 = (qd - 2 + sum_pi2) / (qd - 1);
    // Brennan-Prediger: pe = 1 / q, 1 - pe = (q - 1) / q.
    const double rest_bp = (qd - 1) / qd;

    // Each row's 1 - pa_i (0 where it has one rating) and pe_i - pe of AC1 and of Fleiss.
    std::vector<double> row_apart(rows, 0.0);
    std::vector<double> gap_ac1(rows);
    std::vector<double> gap_fleiss(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const folded_row& row = f.rows[i];
        const double r = static_cast<double>(row.ratings);
        if (row.ratings >= 2) row_apart[i] = disagreeing(row) / (r * (r - 1));
        double chance = 0;  // sum_k pi_k r_ik
        for (const rated_cell& cell : cells_of(f, row)) {
            chance += pi[static_cast<std::size_t>(cell.category)] * static_cast<double>(cell.count);
        }
        // AC1: pe_i - pe = (sum_k pi_k^2 - sum_k pi_k r_ik / r_i) / (q - 1)
        gap_ac1[i] = (sum_pi2 - chance / r) / (qd - 1);
        gap_fleiss[i] = chance / r - sum_pi2;
    }

    const double lead = f.single_subjects == 0 ? 0.0 : 1.0;
    const std::vector<double> weights = row_weights(f);
    // The coefficient of chance agreement 1 - `rest`, whose rows' pe_i - pe
    // are `gaps` (none: pe_i = pe).
    const auto coefficient = [&](double rest, const std::vector<double>* gaps) {
        const double c = 1 - apart / rest;
        std::vector<double> terms(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            const double own = f.rows[i].ratings >= 2 ? (n / n2) * (lead - row_apart[i] / rest) : 0.0;
            terms[i] = gaps ? own - 2 * (1 - c) * (*gaps)[i] / rest : own;
        }
        return linearized_estimate(c, centred_squares(weights, terms), f.subjects, df, t, too_few, exact_zero);
    };
    out[bootstrap_estimate::gwet_ac1] = coefficient(rest_ac1, &gap_ac1);
    out[bootstrap_estimate::brennan_prediger] = coefficient(rest_bp, nullptr);
    estimate& percent = out[bootstrap_estimate::percent_agreement];
    percent = coefficient(1.0, nullptr);
    // An agreement is not below 0: the interval's lower end is clipped there.
    if (percent.has_se) percent.lower = std::max(percent.lower, 0.0);
    out[bootstrap_estimate::fleiss_subject_weighted] =
        rest_fleiss > 0 ? coefficient(rest_fleiss, &gap_fleiss)
                        : undefined_estimate(estimate_note::no_chance_disagreement, df);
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
// degrees of freedom. Computed as distances from 1:
//   1 - pa' = sum_i (r_i^2 - sum_k r_ik^2) / (r_i - 1) / sum r_i,
//   1 - pe = ((sum r_i)^2 - sum_k t'_k^2) / (sum r_i)^2 with t'_k = sum_i r_ik,
//   1 - a_i = (r_i^2 - sum_k r_ik^2) / (r' (r_i - 1)) - (1 - pa) (r_i - r') / r',
//   e_i - pe = sum_k t'_k ((sum r) r_ik - t'_k r_i) / ((sum r)^2 r'),
// and alpha*_i less the constant 1.
void krippendorff_alpha(const folded_rows& f, agreement_intervals& out) {
    const std::size_t rows = f.rows.size();
    const std::size_t q = static_cast<std::size_t>(f.n_categories);
    const std::int64_t paired = f.paired_subjects;
    const std::int64_t df = paired - 1;
    std::int64_t sum_r = 0;
    double sum_apart = 0;
    std::vector<std::int64_t> paired_total(q, 0);
    std::vector<double> weights(rows, 0.0);  // the paired rows' numbers of subjects
    for (std::size_t i = 0; i < rows; ++i) {
        const folded_row& row = f.rows[i];
        if (row.ratings < 2) continue;
        weights[i] = static_cast<double>(row.times);
        sum_r += row.times * row.ratings;
        sum_apart += static_cast<double>(row.times) * (disagreeing(row) / static_cast<double>(row.ratings - 1));
        for (const rated_cell& cell : cells_of(f, row)) {
            paired_total[static_cast<std::size_t>(cell.category)] += row.times * cell.count;
        }
    }
    if (paired < 1) {
        out[bootstrap_estimate::krippendorff_alpha] = undefined_estimate(estimate_note::too_few_subjects, df);
        return;
    }
    __int128 squared_totals = 0;
    for (std::int64_t tk : paired_total) squared_totals += static_cast<__int128>(tk) * tk;
    const __int128 chance_numerator = static_cast<__int128>(sum_r) * sum_r - squared_totals;
    if (chance_numerator <= 0) {
        out[bootstrap_estimate::krippendorff_alpha] = undefined_estimate(estimate_note::no_chance_disagreement, df);
        return;
    }
    const double total = static_cast<double>(sum_r);
    const double n_paired = static_cast<double>(paired);
    const double r_mean = total / n_paired;
    const double rest_pe = to_double(chance_numerator) / (total * total);  // 1 - pe
    const double apart_prime = sum_apart / total;                                   // 1 - pa'
    const double apart = (total - 1) / total * apart_prime;                         // 1 - pa
    const double alpha = 1 - apart / rest_pe;
    if (paired < 2) {
        out[bootstrap_estimate::krippendorff_alpha] = value_only(alpha, estimate_note::too_few_subjects, df);
        return;
    }
    std::vector<double> terms(rows, 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
        const folded_row& row = f.rows[i];
        if (row.ratings < 2) continue;
        const double r = static_cast<double>(row.ratings);
        const double spread =
            to_double(static_cast<__int128>(paired) * row.ratings - sum_r) / total;  // (r_i - r') / r'
        const double row_apart = disagreeing(row) / (r_mean * (r - 1)) - apart * spread;  // 1 - a_i
        // sum_k t'_k (R r_ik - t'_k r_i) = R sum_k t'_k r_ik - r_i sum_k t'_k^2
        __int128 weighted = 0;
        for (const rated_cell& cell : cells_of(f, row)) {
            weighted += static_cast<__int128>(paired_total[static_cast<std::size_t>(cell.category)]) * cell.count;
        }
        const double chance = exact_difference(sum_r, weighted, row.ratings, squared_totals);
        const double pe_gap = chance / (total * total * r_mean);  // e_i - pe
        // 1 - alpha' = (1 - pa') / (1 - pe) taken whole: formed as 1 less
        // alpha' it keeps only the digits below 1's, a relative 1e-9 of the
        // standard error where alpha' is 1 - 1e-7.
        terms[i] = -row_apart / rest_pe - 2 * (apart_prime / rest_pe) * pe_gap / rest_pe;
    }
    const double t = df == out.df ? out.t : interval_factor(df, out.level);
    out[bootstrap_estimate::krippendorff_alpha] =
        linearized_estimate(alpha, centred_squares(weights, terms), paired, df, t, false,
                            rows == 1 || f.paired_unanimous);
}

}  // namespace

void other_coefficients(const folded_rows& rows, agreement_intervals& out) {
    out.ratings_vary = false;
    for (const folded_row& row : rows.rows) {
        if (row.ratings != rows.rows.front().ratings) out.ratings_vary = true;
    }
    gwet_coefficients(rows, out);
    krippendorff_alpha(rows, out);
    derive_estimates(out.listed);
}
