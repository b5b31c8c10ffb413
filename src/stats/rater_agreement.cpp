// SPDX-License-Identifier: Apache-2.0
// Notation (docs/intervals.md, section 14): subjects i, raters g, r_ik
// ratings of subject i in category k, r_i = sum_k r_ik, n_gk the subjects
// rater g put in category k, n_g = sum_k n_gk. Subjects with the same
// ratings are one row, every sum over them weighted by its `times`, in the
// rows' order. Agreements near 1 are carried as their distance from 1,
// formed from whole numbers where the counts allow.
#include "stats/rater_agreement.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/folded_rows.h"
#include "stats/interval_record.h"
#include "stats/pooled_kappa.h"
#include "stats/rater_rows.h"

namespace {

std::int64_t subjects_df(std::int64_t subjects) { return std::max<std::int64_t>(subjects - 1, 0); }

double interval_t(const agreement_intervals& out, std::int64_t df) {
    return df == out.df && out.t != 0 ? out.t : interval_factor(df, out.level);
}

// The whole-number sums of Cohen's kappa of two raters over the n subjects
// both rated: A of them in the same category, a_k and b_k the two raters'
// counts by category, S = sum_k a_k b_k. Then po = A / n, pe = S / n^2 and
//   kappa = (A n - S) / (n^2 - S),   1 - kappa = n (n - A) / (n^2 - S).
struct cohen_sums {
    std::int64_t shared = 0;
    std::int64_t agreeing = 0;
    __int128 chance = 0;  // S
};

// n^2 - S, n^2 (1 - pe): 0 exactly when both raters used one and the same category.
__int128 chance_rest(const cohen_sums& s) { return static_cast<__int128>(s.shared) * s.shared - s.chance; }

// Whether kappa is defined: a shared subject and pe below 1.
bool cohen_defined(const cohen_sums& s) { return s.shared > 0 && chance_rest(s) > 0; }

// 1 - kappa, for cohen_defined sums.
double cohen_rest(const cohen_sums& s) {
    return to_double(static_cast<__int128>(s.shared) * (s.shared - s.agreeing)) / to_double(chance_rest(s));
}

double cohen_value(const cohen_sums& s) {
    return to_double(static_cast<__int128>(s.agreeing) * s.shared - s.chance) / to_double(chance_rest(s));
}

// Cohen's kappa of raters 0 and 1 of a table of two raters, with its
// linearized standard error over the n subjects both rated:
//   kappa*_i = [(agree_i - pe) - (1 - kappa) (pB_{a_i} + pA_{b_i} - 2 pe)] / (1 - pe),
//   Var = sum_i (kappa*_i - mean)^2 / (n (n - 1)),
// a_i and b_i the two raters' categories. Less a constant, and with
// 1 - pe = (n^2 - S) / n^2,
//   kappa*_i = [n^2 agree_i - (1 - kappa) n (b_{a_i} + a_{b_i})] / (n^2 - S).
estimate two_rater_kappa(const rater_rows& f, const agreement_intervals& out) {
    const std::size_t q = static_cast<std::size_t>(f.n_categories);
    std::vector<std::int64_t> first(q, 0);   // a_k, rater 0
    std::vector<std::int64_t> second(q, 0);  // b_k, rater 1
    cohen_sums s;
    std::size_t shared_rows = 0;
    for (const rater_row& row : f.rows) {
        const std::span<const rater_cell> cells = cells_of(f, row);
        if (cells.size() != 2) continue;
        ++shared_rows;
        s.shared += row.times;
        if (cells[0].category == cells[1].category) s.agreeing += row.times;
        first[static_cast<std::size_t>(cells[0].category)] += row.times;
        second[static_cast<std::size_t>(cells[1].category)] += row.times;
    }
    for (std::size_t k = 0; k < q; ++k) s.chance += static_cast<__int128>(first[k]) * second[k];
    const std::int64_t df = subjects_df(s.shared);
    if (s.shared == 0) return undefined_estimate(estimate_note::too_few_shared, df);
    if (!cohen_defined(s)) return undefined_estimate(estimate_note::no_chance_disagreement, df);
    const double kappa = cohen_value(s);
    if (s.shared < 2) return value_only(kappa, estimate_note::too_few_shared, df);

    const double n = static_cast<double>(s.shared);
    const double rest_pe = to_double(chance_rest(s));  // n^2 - S
    const double rest = cohen_rest(s);                 // 1 - kappa
    std::vector<double> weights;
    std::vector<double> terms;
    weights.reserve(shared_rows);
    terms.reserve(shared_rows);
    for (const rater_row& row : f.rows) {
        const std::span<const rater_cell> cells = cells_of(f, row);
        if (cells.size() != 2) continue;
        const std::size_t a = static_cast<std::size_t>(cells[0].category);
        const std::size_t b = static_cast<std::size_t>(cells[1].category);
        const double agree = a == b ? n * n : 0.0;
        const double margins = static_cast<double>(second[a] + first[b]);
        weights.push_back(static_cast<double>(row.times));
        terms.push_back((agree - rest * n * margins) / rest_pe);
    }
    return linearized_estimate(kappa, centred_squares(weights, terms), s.shared, df, interval_t(out, df), false,
                               shared_rows == 1);
}

// Conger's kappa of the raters with at least one rating (r of them), as
// irrCAC's conger.kappa.raw computes it unweighted:
//   p_gk = n_gk / n_g,  P_k = sum_g p_gk,  pe = sum_k (P_k^2 - sum_g p_gk^2) / (r (r - 1)),
// which is sum_k (mean_k^2 - s_k^2 / r) with s_k^2 the variance over raters
// (divisor r - 1); pa as Fleiss' over the n2 subjects with two ratings or
// more; kappa = (pa - pe) / (1 - pe). The linearized terms over all N subjects:
//   c_i = (N / n2) (pa_i - pe [r_i >= 2]) / (1 - pe),
//   c*_i = c_i - 2 (1 - kappa) (pe_i - pe) / (1 - pe),
//   pe_i - pe = sum_{g rated i} (N / n_g) (P_c - p_gc - A_g) / (r (r - 1)),
// c the category g gave i and A_g = sum_k p_gk (P_k - p_gk); this is
// irrCAC's sum_g lambda_ig / (r (r - 1)) less pe, since sum_g A_g = r (r - 1) pe.
// Var = sum_i (c*_i - kappa)^2 / (N (N - 1)), the terms averaging to kappa.
// As for AC1, c_i is taken less a constant: (N / n2) ([r_i >= 2] lead -
// (1 - pa_i) / (1 - pe) [r_i >= 2]), lead 0 when every subject is paired.
estimate conger_kappa(const rater_rows& f, const agreement_intervals& out) {
    const std::size_t q = static_cast<std::size_t>(f.n_categories);
    const std::size_t raters = static_cast<std::size_t>(f.n_raters);
    const std::int64_t df = subjects_df(f.subjects);
    std::vector<std::int64_t> rated(raters, 0);          // n_g
    std::vector<std::int64_t> by_category(raters * q, 0);  // n_gk
    std::vector<std::int64_t> counts(q, 0);              // r_ik of the row at hand
    std::vector<std::int64_t> category_total(q, 0);
    std::int64_t paired = 0;
    std::int64_t single = 0;
    bool paired_unanimous = true;
    double sum_apart = 0;  // sum over the paired subjects of 1 - pa_i
    std::vector<std::int64_t> row_squares;  // sum_k r_ik^2 of each row, for the terms below
    row_squares.reserve(f.rows.size());
    for (const rater_row& row : f.rows) {
        const std::span<const rater_cell> cells = cells_of(f, row);
        const std::int64_t r_i = static_cast<std::int64_t>(cells.size());
        std::int64_t squares = 0;
        for (const rater_cell& cell : cells) {
            const std::size_t g = static_cast<std::size_t>(cell.rater);
            const std::size_t k = static_cast<std::size_t>(cell.category);
            rated[g] += row.times;
            by_category[g * q + k] += row.times;
            category_total[k] += row.times;
            squares += 2 * counts[k] + 1;
            ++counts[k];
        }
        for (const rater_cell& cell : cells) counts[static_cast<std::size_t>(cell.category)] = 0;
        row_squares.push_back(squares);
        if (r_i >= 2) {
            paired += row.times;
            if (squares != r_i * r_i) paired_unanimous = false;
            sum_apart += static_cast<double>(row.times) *
                         (static_cast<double>(r_i * r_i - squares) / static_cast<double>(r_i * (r_i - 1)));
        } else {
            single += row.times;
        }
    }
    if (paired < 1) return undefined_estimate(estimate_note::too_few_subjects, df);
    const std::size_t used = static_cast<std::size_t>(
        std::count_if(category_total.begin(), category_total.end(), [](std::int64_t t) { return t > 0; }));
    if (used < 2) return undefined_estimate(estimate_note::no_chance_disagreement, df);

    std::vector<double> share(raters * q, 0.0);  // p_gk
    std::vector<double> share_sum(q, 0.0);       // P_k
    std::vector<double> share_squares(q, 0.0);   // sum_g p_gk^2
    double r = 0;
    for (std::size_t g = 0; g < raters; ++g) {
        if (rated[g] == 0) continue;
        r += 1;
        const double n_g = static_cast<double>(rated[g]);
        for (std::size_t k = 0; k < q; ++k) {
            const double p = static_cast<double>(by_category[g * q + k]) / n_g;
            share[g * q + k] = p;
            share_sum[k] += p;
            share_squares[k] += p * p;
        }
    }
    double pair_chance = 0;  // r (r - 1) pe
    for (std::size_t k = 0; k < q; ++k) pair_chance += share_sum[k] * share_sum[k] - share_squares[k];
    const double pairs = r * (r - 1);
    const double pe = pair_chance / pairs;
    const double rest_pe = 1 - pe;
    const double apart = sum_apart / static_cast<double>(paired);  // 1 - pa
    const double kappa = 1 - apart / rest_pe;
    if (paired < 2) return value_only(kappa, estimate_note::too_few_subjects, df);

    // A_g, then each rater's part of pe_i - pe for each category it used.
    const double n = static_cast<double>(f.subjects);
    std::vector<double> own_chance(raters, 0.0);
    for (std::size_t g = 0; g < raters; ++g) {
        if (rated[g] == 0) continue;
        for (std::size_t k = 0; k < q; ++k) own_chance[g] += share[g * q + k] * (share_sum[k] - share[g * q + k]);
    }
    // Each rater's part of r (r - 1) (pe_i - pe) for each category.
    std::vector<double> chance_part(raters * q, 0.0);
    for (std::size_t g = 0; g < raters; ++g) {
        if (rated[g] == 0) continue;
        const double factor = n / static_cast<double>(rated[g]);
        for (std::size_t k = 0; k < q; ++k) {
            chance_part[g * q + k] = factor * (share_sum[k] - share[g * q + k] - own_chance[g]);
        }
    }
    const double scale = n / static_cast<double>(paired);
    const double lead = single == 0 ? 0.0 : 1.0;
    std::vector<double> weights;
    std::vector<double> terms;
    weights.reserve(f.rows.size());
    terms.reserve(f.rows.size());
    for (std::size_t i = 0; i < f.rows.size(); ++i) {
        const rater_row& row = f.rows[i];
        const std::span<const rater_cell> cells = cells_of(f, row);
        const std::int64_t r_i = static_cast<std::int64_t>(cells.size());
        double own = 0;
        if (r_i >= 2) {
            const std::int64_t squares = row_squares[i];
            const double row_apart =
                static_cast<double>(r_i * r_i - squares) / static_cast<double>(r_i * (r_i - 1));
            own = scale * (lead - row_apart / rest_pe);
        }
        double gap = 0;  // r (r - 1) (pe_i - pe)
        for (const rater_cell& cell : cells) {
            gap += chance_part[static_cast<std::size_t>(cell.rater) * q + static_cast<std::size_t>(cell.category)];
        }
        weights.push_back(static_cast<double>(row.times));
        terms.push_back(own - 2 * (1 - kappa) * (gap / pairs) / rest_pe);
    }
    const bool exact_zero = f.rows.size() == 1 || (paired_unanimous && single == 0);
    return linearized_estimate(kappa, centred_squares(weights, terms), f.subjects, df, interval_t(out, df), false,
                               exact_zero);
}

// The pooled kappa 1 - sum_i D_i / ((T - N) (1 - sum_k p_k^2)), p_k = t_k / T,
// from its sums: `disagreement` sum_i D_i, `chance` T^2 - sum_k t_k^2.
bool pooled_kappa(double disagreement, std::int64_t total, std::int64_t subjects, __int128 chance, double& kappa) {
    if (subjects <= 0 || total <= subjects || chance <= 0) return false;
    kappa = 1 - disagreement / pooled_kappa_scale(total, subjects, chance);
    return true;
}

}  // namespace

void rater_kappas(const rater_rows& rows, agreement_intervals& out) {
    out.raters = rows.n_raters;
    const std::int64_t df = subjects_df(rows.subjects);
    if (rows.n_raters > max_identified_raters) {
        too_many_raters(out, rows.n_raters);
        return;
    }
    if (rows.n_raters == 2) {
        out[bootstrap_estimate::cohen] = two_rater_kappa(rows, out);
        out[bootstrap_estimate::conger] =
            undefined_estimate(estimate_note::two_raters_only, out[bootstrap_estimate::cohen].df);
        return;
    }
    if (rows.n_raters < 2) {
        // One rater: no pair of ratings of a subject at all.
        out[bootstrap_estimate::cohen] = undefined_estimate(estimate_note::too_few_shared, 0);
        out[bootstrap_estimate::conger] = undefined_estimate(estimate_note::too_few_subjects, df);
        return;
    }
    out[bootstrap_estimate::conger] = conger_kappa(rows, out);
    out[bootstrap_estimate::cohen] = undefined_estimate(estimate_note::not_two_raters, df);
}

void too_many_raters(agreement_intervals& out, int raters) {
    out.raters = raters;
    out[bootstrap_estimate::cohen] = undefined_estimate(estimate_note::too_many_raters, out.df);
    out[bootstrap_estimate::conger] = undefined_estimate(estimate_note::too_many_raters, out.df);
}

void raters_not_identified(agreement_intervals& out) {
    out.raters = 0;
    out[bootstrap_estimate::cohen] = undefined_estimate(estimate_note::raters_not_identified, out.df);
    out[bootstrap_estimate::conger] = undefined_estimate(estimate_note::raters_not_identified, out.df);
}

per_rater_results per_rater(const rater_rows& f, bool with_pairs) {
    const std::size_t q = static_cast<std::size_t>(f.n_categories);
    const std::size_t raters = static_cast<std::size_t>(std::max(f.n_raters, 0));
    per_rater_results result;
    result.raters.resize(raters);
    for (rater_summary& s : result.raters) s.category_ratings.assign(q, 0);
    result.has_pairs = with_pairs && f.n_raters <= max_identified_raters;
    const std::size_t n_pairs = result.has_pairs ? raters * (raters - (raters > 0 ? 1 : 0)) / 2 : 0;
    std::vector<cohen_sums> pair_sums(n_pairs);
    // Each pair's table of the subjects both rated, the higher-numbered
    // rater's category a by the other's b at [(p q + a) q + b] (one count to
    // add a pair of ratings), where the tables have no more cells than the
    // distinct rows have pairs of ratings and at most 2^22; otherwise both
    // raters' counts by category over those subjects (three counts a pair):
    // the higher-numbered rater's at [2 p q + k], the other's at
    // [(2 p + 1) q + k].
    std::size_t rating_pairs = 0;
    for (const rater_row& row : f.rows) {
        const std::size_t n = row.end_cell - row.first_cell;
        rating_pairs += n * (n - (n > 0 ? 1 : 0)) / 2;
    }
    const std::size_t table_cells = n_pairs * q * q;
    const bool joint = table_cells <= rating_pairs && table_cells <= (std::size_t{1} << 22);
    std::vector<std::int64_t> pair_tables(joint ? n_pairs * q * q : 0, 0);
    std::vector<std::int64_t> pair_margins(joint ? 0 : 2 * n_pairs * q, 0);

    // Per rater: what its ratings take from the pooled sums.
    // D'_i - D_i summed over g's subjects, in the rows' order: where no
    // disagreement is left without g, each term is -D_i exactly and the
    // sum is exactly minus the sum of D_i, so that the kappa is exactly 1.
    std::vector<double> disagreement_change(raters, 0.0);
    std::vector<std::int64_t> lost_subjects(raters, 0);    // the subjects with g's rating only

    std::vector<std::int64_t> category_total(q, 0);
    std::vector<std::int64_t> counts(q, 0);
    std::int64_t total = 0;
    std::int64_t subjects = 0;
    double disagreement = 0;   // sum_i D_i
    for (const rater_row& row : f.rows) {
        const std::span<const rater_cell> cells = cells_of(f, row);
        if (cells.empty()) continue;
        const std::int64_t times = row.times;
        const std::int64_t r_i = static_cast<std::int64_t>(cells.size());
        std::int64_t squares = 0;
        for (const rater_cell& cell : cells) {
            const std::size_t k = static_cast<std::size_t>(cell.category);
            squares += 2 * counts[k] + 1;
            ++counts[k];
            category_total[k] += times;
        }
        const std::int64_t row_apart = r_i * r_i - squares;
        const double d_i = static_cast<double>(row_apart) / static_cast<double>(r_i);
        subjects += times;
        total += times * r_i;
        disagreement += static_cast<double>(times) * d_i;
        for (const rater_cell& cell : cells) {
            const std::size_t g = static_cast<std::size_t>(cell.rater);
            const std::size_t k = static_cast<std::size_t>(cell.category);
            const std::int64_t same = counts[k];  // r_ic
            rater_summary& s = result.raters[g];
            s.subjects += times;
            s.category_ratings[k] += times;
            s.pairs += (r_i - 1) * times;
            s.agreeing += (same - 1) * times;
            if (r_i == 1) {
                lost_subjects[g] += times;
                continue;
            }
            const std::int64_t less = 2 * (r_i - same);
            const double d_without = static_cast<double>(row_apart - less) / static_cast<double>(r_i - 1);
            disagreement_change[g] += static_cast<double>(times) * (d_without - d_i);
        }
        if (result.has_pairs && joint) {
            const std::size_t qq = q * q;
            for (std::size_t a = 1; a < cells.size(); ++a) {
                const std::size_t g = static_cast<std::size_t>(cells[a].rater);
                std::int64_t* const tables =
                    pair_tables.data() + (g * (g - 1) / 2) * qq + static_cast<std::size_t>(cells[a].category) * q;
                for (std::size_t b = 0; b < a; ++b) {
                    tables[static_cast<std::size_t>(cells[b].rater) * qq + static_cast<std::size_t>(cells[b].category)] +=
                        times;
                }
            }
        } else if (result.has_pairs) {
            for (std::size_t a = 1; a < cells.size(); ++a) {
                for (std::size_t b = 0; b < a; ++b) {
                    const std::size_t g = static_cast<std::size_t>(cells[a].rater);
                    const std::size_t h = static_cast<std::size_t>(cells[b].rater);
                    const std::size_t p = g * (g - 1) / 2 + h;
                    cohen_sums& s = pair_sums[p];
                    s.shared += times;
                    if (cells[a].category == cells[b].category) s.agreeing += times;
                    pair_margins[2 * p * q + static_cast<std::size_t>(cells[a].category)] += times;
                    pair_margins[(2 * p + 1) * q + static_cast<std::size_t>(cells[b].category)] += times;
                }
            }
        }
        for (const rater_cell& cell : cells) counts[static_cast<std::size_t>(cell.category)] = 0;
    }

    __int128 squared_totals = 0;
    for (const std::int64_t t : category_total) squared_totals += static_cast<__int128>(t) * t;
    const __int128 chance = static_cast<__int128>(total) * total - squared_totals;  // T^2 (1 - pe)
    result.has_pooled_kappa = pooled_kappa(disagreement, total, subjects, chance, result.pooled_kappa);
    const double t = static_cast<double>(total);
    const double rest_pe = chance > 0 ? to_double(chance) / (t * t) : 0;  // 1 - pe

    for (std::size_t g = 0; g < raters; ++g) {
        rater_summary& s = result.raters[g];
        s.has_agreement = s.pairs > 0;
        if (s.has_agreement) {
            s.agreement = static_cast<double>(s.agreeing) / static_cast<double>(s.pairs);
            s.has_corrected = chance > 0;
            if (s.has_corrected) {
                // 1 - corrected = (1 - agreement) / (1 - pe)
                const double apart = static_cast<double>(s.pairs - s.agreeing) / static_cast<double>(s.pairs);
                s.corrected = 1 - apart / rest_pe;
            }
        }
        // The table without g: T - n_g ratings, N less the subjects g alone
        // rated, t_k - n_gk in category k.
        __int128 squares_without = 0;
        for (std::size_t k = 0; k < q; ++k) {
            const std::int64_t left = category_total[k] - s.category_ratings[k];
            squares_without += static_cast<__int128>(left) * left;
        }
        const std::int64_t total_without = total - s.subjects;
        const __int128 chance_without = static_cast<__int128>(total_without) * total_without - squares_without;
        s.has_kappa_without = pooled_kappa(disagreement + disagreement_change[g], total_without, subjects - lost_subjects[g],
                                           chance_without, s.kappa_without);
        if (s.has_kappa_without && result.has_pooled_kappa) s.change = s.kappa_without - result.pooled_kappa;
    }

    result.pairs.resize(n_pairs);
    std::vector<std::int64_t> first(joint ? q : 0);
    std::vector<std::int64_t> second(joint ? q : 0);
    for (std::size_t p = 0; p < n_pairs; ++p) {
        cohen_sums& s = pair_sums[p];
        if (joint) {
            // The table's margins, its diagonal and its sum.
            std::fill(first.begin(), first.end(), 0);
            std::fill(second.begin(), second.end(), 0);
            const std::int64_t* const table = pair_tables.data() + p * q * q;
            for (std::size_t a = 0; a < q; ++a) {
                for (std::size_t b = 0; b < q; ++b) {
                    const std::int64_t x = table[a * q + b];
                    first[a] += x;
                    second[b] += x;
                    s.shared += x;
                    if (a == b) s.agreeing += x;
                }
            }
            for (std::size_t k = 0; k < q; ++k) s.chance += static_cast<__int128>(first[k]) * second[k];
        }
        for (std::size_t k = 0; !joint && k < q; ++k) {
            s.chance += static_cast<__int128>(pair_margins[2 * p * q + k]) * pair_margins[(2 * p + 1) * q + k];
        }
        pair_kappa& out = result.pairs[p];
        out.shared = s.shared;
        out.has_value = s.shared >= 2 && cohen_defined(s);
        if (out.has_value) out.value = cohen_value(s);
    }
    return result;
}
