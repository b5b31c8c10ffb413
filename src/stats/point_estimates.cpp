// SPDX-License-Identifier: Apache-2.0
// Each value below is formed with the operations, in the order, of the
// function of the interval section that computes it (named at each), so
// that the same sums give the same double; the comments there give the
// formulas.
#include "stats/point_estimates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "stats/pooled_kappa.h"
#include "stats/rater_agreement.h"

namespace {

// Computes agreement coefficients for a table whose rows are each taken a given number of times,
// from terms worked out once per row. The constructor forms those terms, sum_rows adds them up in
// table_, and values turns the sums into estimates. values_without does the same after taking one
// subject out of a copy of the sums, so sum_rows must run before either. A coefficient that is
// undefined comes out empty: some cases are tested beforehand, and finite_value catches a quotient
// that ended as infinity or NaN.
std::optional<double> finite_value(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// NaN for an undefined value.
double stored(const std::optional<double>& v) { return v ? *v : std::numeric_limits<double>::quiet_NaN(); }

// The overall kappa from T, N, sum D_i and sum_j t_j^2 (kappa_intervals_shown).
std::optional<double> overall_value(std::int64_t total, std::int64_t subjects, double disagreement,
                                    __int128 squared_totals) {
    const __int128 chance_numerator = static_cast<__int128>(total) * total - squared_totals;
    return finite_value(1 - disagreement / pooled_kappa_scale(total, subjects, chance_numerator));
}

// One category's terms of sum_k pi_k^2 and of Fleiss' chance disagreement
// with subjects weighted equally (gwet_coefficients), n = N as a double.
struct gwet_term {
    double squared_share = 0;
    double fleiss_rest = 0;
};
gwet_term gwet_term_of(double share, std::int64_t holding, double rest, std::int64_t subjects, double n) {
    const double pi = share / n;
    return {pi * pi, pi * ((static_cast<double>(subjects - holding) + rest) / n)};
}

// One category's term of r (r - 1) pe (conger_kappa): the shares of category
// `k` of each rater with a rating, in the raters' order.
double conger_term(std::span<const std::int64_t> by_category, std::span<const std::int64_t> rated, std::size_t q,
                   std::size_t k) {
    double share_sum = 0;
    double share_squares = 0;
    for (std::size_t g = 0; g < rated.size(); ++g) {
        if (rated[g] == 0) continue;
        const double p = static_cast<double>(by_category[g * q + k]) / static_cast<double>(rated[g]);
        share_sum += p;
        share_squares += p * p;
    }
    return share_sum * share_sum - share_squares;
}

// The raters with a rating, as a double.
double raters_rating(std::span<const std::int64_t> rated) {
    double r = 0;
    for (const std::int64_t n : rated) {
        if (n != 0) r += 1;
    }
    return r;
}

// Conger's kappa from its sums, once `used` categories hold a rating and
// pair_chance = r (r - 1) pe.
std::optional<double> conger_value(std::int64_t rater_paired, std::size_t used, double r, double pair_chance,
                                   double rater_apart) {
    if (rater_paired < 1 || used < 2) return std::nullopt;
    const double pairs = r * (r - 1);
    const double pe = pair_chance / pairs;
    const double rest_pe = 1 - pe;
    const double apart = rater_apart / static_cast<double>(rater_paired);
    return finite_value(1 - apart / rest_pe);
}

// Cohen's kappa from its whole-number sums (two_rater_kappa).
std::optional<double> cohen_value(std::int64_t shared, std::int64_t agreeing, __int128 chance) {
    if (shared == 0) return std::nullopt;
    const __int128 rest = static_cast<__int128>(shared) * shared - chance;
    if (rest <= 0) return std::nullopt;
    return finite_value(to_double(static_cast<__int128>(agreeing) * shared - chance) / to_double(rest));
}

// Krippendorff's alpha over the paired subjects' ratings (krippendorff_alpha).
std::optional<double> alpha_value(std::int64_t paired_ratings, __int128 squared_totals, double alpha_apart) {
    const __int128 chance_numerator = static_cast<__int128>(paired_ratings) * paired_ratings - squared_totals;
    if (chance_numerator <= 0) return std::nullopt;
    const double total = static_cast<double>(paired_ratings);
    const double rest_pe = to_double(chance_numerator) / (total * total);
    const double apart_prime = alpha_apart / total;
    const double apart = (total - 1) / total * apart_prime;
    return finite_value(1 - apart / rest_pe);
}

__int128 square(std::int64_t v) { return static_cast<__int128>(v) * v; }

// AC1, Brennan-Prediger, percent agreement and Fleiss' kappa with subjects
// weighted equally, from the sums of gwet_coefficients over `paired` (1 or
// more) subjects and k categories.
struct gwet_results {
    std::optional<double> ac1;
    std::optional<double> brennan_prediger;
    std::optional<double> percent_agreement;
    std::optional<double> fleiss_subject_weighted;
};
gwet_results gwet_values(std::int64_t paired, double paired_apart, double sum_pi2, double rest_fleiss,
                         std::size_t k) {
    gwet_results out;
    const double n2 = static_cast<double>(paired);
    const double apart = paired_apart / n2;
    const double qd = static_cast<double>(k);
    const double rest_ac1 = (qd - 2 + sum_pi2) / (qd - 1);
    const double rest_bp = (qd - 1) / qd;
    out.ac1 = finite_value(1 - apart / rest_ac1);
    out.brennan_prediger = finite_value(1 - apart / rest_bp);
    out.percent_agreement = finite_value(1 - apart / 1.0);
    if (rest_fleiss > 0) out.fleiss_subject_weighted = finite_value(1 - apart / rest_fleiss);
    return out;
}

}  // namespace

std::optional<double> category_kappa(std::int64_t total, std::int64_t subjects, std::int64_t category_total,
                                     double spread) {
    // A category that holds no rating or every rating has no kappa
    // (recorded_estimates).
    if (category_total == 0 || category_total == total) return std::nullopt;
    const double t = static_cast<double>(total);
    const double excess = static_cast<double>(total - subjects);
    const double pq = to_double(static_cast<__int128>(category_total) * (total - category_total));
    const double scale = excess * (pq / (t * t));
    return finite_value(1 - spread / scale);
}

// Does the divisions and squares of each row up front, so that adding or removing a row later
// takes only sums and products. The terms are stored in the order of the rows and cells they
// belong to, because the other methods use one index for both.
point_estimates::point_estimates(const folded_rows& counts, const rater_rows* raters)
    : counts_(counts), raters_(raters), k_(static_cast<std::size_t>(std::max(counts.n_categories, 0))) {
    count_terms_.reserve(counts.rows.size());
    cell_terms_.reserve(counts.cells.size());
    for (const folded_row& row : counts.rows) {
        const double n = static_cast<double>(row.ratings);
        count_terms& t = count_terms_.emplace_back();
        t.ratings = row.ratings;
        // For a row with counts 3 and 1, disagreeing is 16 - 10 = 6, which gives 6/4 = 1.5 here,
        // 6/12 = 0.5 for paired_apart and 6/3 = 2 for alpha_apart. The last two divide by n - 1
        // and so need at least two ratings.
        t.disagreement = disagreeing(row) / n;  // kappa_intervals
        if (row.ratings >= 2) {
            t.paired_apart = disagreeing(row) / (n * (n - 1));                         // gwet_coefficients
            t.alpha_apart = disagreeing(row) / static_cast<double>(row.ratings - 1);  // krippendorff_alpha
        }
        // cells_of(counts, row) is the row's run of counts.cells, in order.
        for (const rated_cell& cell : cells_of(counts, row)) {
            const std::int64_t x = cell.count;
            cell_terms& c = cell_terms_.emplace_back();
            // With counts 3 and 1, both cells have spread 3 * 1 / 4 = 0.75. The spreads of a row
            // add up to its disagreement, here 1.5.
            c.spread = to_double(static_cast<__int128>(x) * (row.ratings - x)) / n;
            c.share = static_cast<double>(x) / n;
            c.rest = static_cast<double>(row.ratings - x) / n;
        }
    }
    // Without rater rows neither rater kappa applies. Later methods test cohen_ and conger_, not
    // the pointer, before they read raters_.
    if (raters_ == nullptr) return;
    n_raters_ = static_cast<std::size_t>(std::max(raters_->n_raters, 0));
    // rater_kappas: neither kappa for one rater or more than
    // max_identified_raters.
    cohen_ = n_raters_ == 2;
    conger_ = n_raters_ >= 3 && n_raters_ <= static_cast<std::size_t>(max_identified_raters);
    if (!cohen_ && !conger_) return;
    std::vector<std::int64_t> counts_now(k_, 0);
    rater_terms_.reserve(raters_->rows.size());
    for (const rater_row& row : raters_->rows) {
        const std::span<const rater_cell> cells = cells_of(*raters_, row);
        rater_terms& t = rater_terms_.emplace_back();
        t.ratings = static_cast<std::int64_t>(cells.size());
        t.agreeing = cells.size() == 2 && cells[0].category == cells[1].category;
        // conger_kappa
        std::int64_t squares = 0;
        // Builds the sum of squared category counts in one pass, since (c + 1)^2 - c^2 = 2c + 1.
        // Categories 2, 2 and 5 add 1 + 3 + 1 = 5, so apart is (9 - 5) / 6 = 2/3: two of the three
        // pairs disagree.
        for (const rater_cell& cell : cells) {
            const std::size_t k = static_cast<std::size_t>(cell.category);
            squares += 2 * counts_now[k] + 1;
            ++counts_now[k];
        }
        // Only the entries this row touched are set back to 0, which readies the shared counter
        // for the next row without clearing all k_ entries.
        for (const rater_cell& cell : cells) counts_now[static_cast<std::size_t>(cell.category)] = 0;
        const std::int64_t r_i = t.ratings;
        if (r_i >= 2) {
            t.apart = static_cast<double>(r_i * r_i - squares) / static_cast<double>(r_i * (r_i - 1));
        }
    }
}

void point_estimates::clear(sums& s) const {
    s.past_range = false;
    s.subjects = s.total = s.paired = s.paired_ratings = 0;
    s.disagreement = s.paired_apart = s.alpha_apart = 0;
    s.category_total.assign(k_, 0);
    s.holding.assign(k_, 0);
    s.paired_total.assign(k_, 0);
    s.spread.assign(k_, 0.0);
    s.share.assign(k_, 0.0);
    s.rest.assign(k_, 0.0);
    s.shared = s.agreeing = 0;
    s.first.assign(cohen_ ? k_ : 0, 0);
    s.second.assign(cohen_ ? k_ : 0, 0);
    s.rated.assign(conger_ ? n_raters_ : 0, 0);
    s.by_category.assign(conger_ ? n_raters_ * k_ : 0, 0);
    s.rater_paired = 0;
    s.rater_apart = 0;
}

void point_estimates::add_count_row(sums& s, std::size_t r, std::int64_t times) const {
    const folded_row& row = counts_.rows[r];
    const count_terms& t = count_terms_[r];
    const double w = static_cast<double>(times);
    // Every other sum of whole numbers is at most the ratings.
    const __int128 ratings = static_cast<__int128>(times) * t.ratings;
    if (s.past_range || ratings > INT64_MAX - s.total) {
        s.past_range = true;
        return;
    }
    s.subjects += times;
    s.total += static_cast<std::int64_t>(ratings);
    s.disagreement += w * t.disagreement;
    const bool paired = t.ratings >= 2;
    if (paired) {
        s.paired += times;
        s.paired_ratings += static_cast<std::int64_t>(ratings);
        s.paired_apart += w * t.paired_apart;
        s.alpha_apart += w * t.alpha_apart;
    }
    for (std::size_t c = row.first_cell; c < row.end_cell; ++c) {
        const std::size_t j = static_cast<std::size_t>(counts_.cells[c].category);
        const std::int64_t x = counts_.cells[c].count;
        const cell_terms& ct = cell_terms_[c];
        s.category_total[j] += times * x;
        s.holding[j] += times;
        if (paired) s.paired_total[j] += times * x;
        s.spread[j] += w * ct.spread;
        s.share[j] += w * ct.share;
        s.rest[j] += w * ct.rest;
    }
}

// Takes out a single subject, whatever the row's weight was, so the row must have been added at
// least once. The whole-number totals stay exact; the double sums can keep a small rounding
// difference from a fresh summation.
void point_estimates::remove_count_subject(sums& s, std::size_t r) const {
    const folded_row& row = counts_.rows[r];
    const count_terms& t = count_terms_[r];
    s.subjects -= 1;
    s.total -= t.ratings;
    s.disagreement -= t.disagreement;
    const bool paired = t.ratings >= 2;
    if (paired) {
        s.paired -= 1;
        s.paired_ratings -= t.ratings;
        s.paired_apart -= t.paired_apart;
        s.alpha_apart -= t.alpha_apart;
    }
    for (std::size_t c = row.first_cell; c < row.end_cell; ++c) {
        const std::size_t j = static_cast<std::size_t>(counts_.cells[c].category);
        const std::int64_t x = counts_.cells[c].count;
        const cell_terms& ct = cell_terms_[c];
        s.category_total[j] -= x;
        s.holding[j] -= 1;
        if (paired) s.paired_total[j] -= x;
        s.spread[j] -= ct.spread;
        s.share[j] -= ct.share;
        s.rest[j] -= ct.rest;
    }
}

void point_estimates::add_rater_row(sums& s, std::size_t r, std::int64_t times) const {
    const std::span<const rater_cell> cells = cells_of(*raters_, raters_->rows[r]);
    const rater_terms& t = rater_terms_[r];
    if (cohen_ && cells.size() == 2) {  // two_rater_kappa
        s.shared += times;
        if (t.agreeing) s.agreeing += times;
        // The position in the row decides the rater, so both cells must come in the same rater
        // order in all rows; otherwise the two sets of marginal counts would mix. A subject with
        // one rating adds nothing to Cohen's kappa.
        s.first[static_cast<std::size_t>(cells[0].category)] += times;
        s.second[static_cast<std::size_t>(cells[1].category)] += times;
    }
    if (!conger_) return;
    for (const rater_cell& cell : cells) {  // conger_kappa
        const std::size_t g = static_cast<std::size_t>(cell.rater);
        s.rated[g] += times;
        // by_category is one flat array with k_ entries per rater: with k_ = 4, rater 2 and
        // category 1 share entry 9.
        s.by_category[g * k_ + static_cast<std::size_t>(cell.category)] += times;
    }
    if (t.ratings >= 2) {
        s.rater_paired += times;
        s.rater_apart += static_cast<double>(times) * t.apart;
    }
}

// The inverse of add_rater_row for one subject, under the same conditions, so that only what was
// added is taken out.
void point_estimates::remove_rater_subject(sums& s, std::size_t r) const {
    const std::span<const rater_cell> cells = cells_of(*raters_, raters_->rows[r]);
    const rater_terms& t = rater_terms_[r];
    if (cohen_ && cells.size() == 2) {
        s.shared -= 1;
        if (t.agreeing) s.agreeing -= 1;
        s.first[static_cast<std::size_t>(cells[0].category)] -= 1;
        s.second[static_cast<std::size_t>(cells[1].category)] -= 1;
    }
    if (!conger_) return;
    for (const rater_cell& cell : cells) {
        const std::size_t g = static_cast<std::size_t>(cell.rater);
        s.rated[g] -= 1;
        s.by_category[g * k_ + static_cast<std::size_t>(cell.category)] -= 1;
    }
    if (t.ratings >= 2) {
        s.rater_paired -= 1;
        s.rater_apart -= t.apart;
    }
}

// Replaces the sums of the previous call. A row beyond the end of its list of times counts as
// absent, like one with 0. Both lists must describe the same subjects, because conger_of combines
// category totals from the count rows with sums from the rater rows.
void point_estimates::sum_rows(std::span<const std::int64_t> count_times,
                               std::span<const std::int64_t> rater_times) {
    clear(table_);
    for (std::size_t r = 0; r < counts_.rows.size() && r < count_times.size(); ++r) {
        if (count_times[r] > 0) add_count_row(table_, r, count_times[r]);
    }
    if (!cohen_ && !conger_) return;
    for (std::size_t r = 0; r < raters_->rows.size() && r < rater_times.size(); ++r) {
        if (rater_times[r] > 0) add_rater_row(table_, r, rater_times[r]);
    }
}

void point_estimates::values(std::vector<std::optional<double>>& out) const { values_of(table_, out); }

// Both indices must refer to the same subject; rater_row is ignored when no rater kappa applies.
// Each call starts from a new copy of table_, so calls may come in any order and rounding from one
// removal does not carry into the next.
void point_estimates::values_without(std::size_t count_row, std::size_t rater_row,
                                     std::vector<std::optional<double>>& out) {
    without_ = table_;
    remove_count_subject(without_, count_row);
    if (cohen_ || conger_) remove_rater_subject(without_, rater_row);
    values_of(without_, out);
}

std::optional<double> point_estimates::cohen_of(const sums& s) const {
    // two_rater_kappa, cohen_defined, cohen_value
    __int128 chance = 0;
    for (std::size_t k = 0; k < k_; ++k) chance += static_cast<__int128>(s.first[k]) * s.second[k];
    return cohen_value(s.shared, s.agreeing, chance);
}

std::optional<double> point_estimates::conger_of(const sums& s) const {
    // conger_kappa
    if (s.rater_paired < 1) return std::nullopt;
    const std::size_t used = static_cast<std::size_t>(
        std::count_if(s.category_total.begin(), s.category_total.end(), [](std::int64_t t) { return t > 0; }));
    if (used < 2) return std::nullopt;
    double pair_chance = 0;
    for (std::size_t k = 0; k < k_; ++k) pair_chance += conger_term(s.by_category, s.rated, k_, k);
    return conger_value(s.rater_paired, used, raters_rating(s.rated), pair_chance, s.rater_apart);
}

void point_estimates::values_of(const sums& s, std::vector<std::optional<double>>& out) const {
    out.assign(k_ + estimates_after_categories, std::nullopt);
    // table_estimates: a table without a subject has no estimate.
    if (s.subjects <= 0 || s.past_range) return;
    const auto at = [&](bootstrap_estimate e) -> std::optional<double>& {
        return out[k_ + static_cast<std::size_t>(e)];
    };

    // kappa_intervals_shown
    __int128 squared_totals = 0;
    for (const std::int64_t tj : s.category_total) squared_totals += square(tj);
    at(bootstrap_estimate::overall) = overall_value(s.total, s.subjects, s.disagreement, squared_totals);
    for (std::size_t j = 0; j < k_; ++j) out[j] = category_kappa(s.total, s.subjects, s.category_total[j], s.spread[j]);

    // gwet_coefficients
    if (s.paired >= 1) {
        const double n = static_cast<double>(s.subjects);
        double sum_pi2 = 0;
        double rest_fleiss = 0;
        for (std::size_t k = 0; k < k_; ++k) {
            const gwet_term term = gwet_term_of(s.share[k], s.holding[k], s.rest[k], s.subjects, n);
            sum_pi2 += term.squared_share;
            rest_fleiss += term.fleiss_rest;
        }
        const gwet_results g = gwet_values(s.paired, s.paired_apart, sum_pi2, rest_fleiss, k_);
        at(bootstrap_estimate::gwet_ac1) = g.ac1;
        at(bootstrap_estimate::brennan_prediger) = g.brennan_prediger;
        at(bootstrap_estimate::percent_agreement) = g.percent_agreement;
        at(bootstrap_estimate::fleiss_subject_weighted) = g.fleiss_subject_weighted;
    }

    // krippendorff_alpha
    if (s.paired >= 1) {
        __int128 squared_paired = 0;
        for (const std::int64_t tk : s.paired_total) squared_paired += square(tk);
        at(bootstrap_estimate::krippendorff_alpha) = alpha_value(s.paired_ratings, squared_paired, s.alpha_apart);
    }

    // rater_kappas: Cohen's kappa for two raters, Conger's for 3 to 25.
    if (cohen_) at(bootstrap_estimate::cohen) = cohen_of(s);
    if (conger_) at(bootstrap_estimate::conger) = conger_of(s);
    derive_values(std::span(out).subspan(k_).first<estimates_after_categories>());
}

void shared_category_values(const leave_one_out_values& v, std::size_t j, std::vector<double>& out) {
    out.clear();
    for (const std::int64_t ratings : v.group_ratings) {
        // values_of: a table without a subject has no estimate.
        out.push_back(v.subjects <= 1 ? std::numeric_limits<double>::quiet_NaN()
                                      : stored(category_kappa(v.total - ratings, v.subjects - 1, v.category_total[j],
                                                              v.spread[j])));
    }
}

// Each value below is the one values_of gives for the sums that
// remove_count_subject and remove_rater_subject leave, formed by the same
// operations: the whole-number sums over the categories are downdated by
// the row's cells (exact), and a sum of doubles over the categories is
// summed again in the categories' order, from the terms that every row
// shares (the terms of the categories the row has no rating in: the same
// for every row, or for Conger's kappa for every row of the same raters)
// and the terms of its own categories, starting from the shared terms'
// sum before its first category.
void point_estimates::jackknife(std::span<const std::size_t> count_row, const std::vector<bool>& kept,
                                leave_one_out_values& out) const {
    constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
    const sums& s = table_;
    const bool by_raters = raters_ != nullptr;
    const std::size_t rows = by_raters ? raters_->rows.size() : counts_.rows.size();
    const auto count_row_of = [&](std::size_t i) { return by_raters ? count_row[i] : i; };
    // The estimates after the categories that are formed: those kept and,
    // where a derived row is kept, every other one (it is formed from them;
    // those not kept are dropped at the end).
    std::vector<bool> formed(kept.begin() + static_cast<std::ptrdiff_t>(k_), kept.end());
    bool derived_kept = false;
    for (const estimate_entry& entry : estimate_list) {
        if (entry.derived.from_values != nullptr && formed[listed_place(entry.id)]) derived_kept = true;
    }
    if (derived_kept) formed.assign(estimates_after_categories, true);
    const auto kept_after = [&](bootstrap_estimate e) { return formed[listed_place(e)]; };
    const auto drop_not_kept = [&] {
        for (std::size_t e = 0; e < estimates_after_categories; ++e) {
            if (!kept[k_ + e]) out.after[e] = std::vector<double>();
        }
    };

    out = leave_one_out_values();
    out.total = s.total;
    out.subjects = s.subjects;
    out.category_total = s.category_total;
    out.spread = s.spread;
    out.times.reserve(rows);
    out.group.reserve(rows);
    std::vector<std::int64_t> ratings;
    for (std::size_t i = 0; i < rows; ++i) {
        out.times.push_back(by_raters ? raters_->rows[i].times : counts_.rows[i].times);
        ratings.push_back(counts_.rows[count_row_of(i)].ratings);
    }
    out.group_ratings = ratings;
    std::sort(out.group_ratings.begin(), out.group_ratings.end());
    out.group_ratings.erase(std::unique(out.group_ratings.begin(), out.group_ratings.end()), out.group_ratings.end());
    for (const std::int64_t n : ratings) {
        const auto at = std::lower_bound(out.group_ratings.begin(), out.group_ratings.end(), n);
        out.group.push_back(static_cast<std::uint32_t>(at - out.group_ratings.begin()));
    }
    // Where the categories times the rows are many, a category's
    // acceleration is summed over its own rows and the groups' rest (every
    // row holds a subject or more there: a row of none would leave the
    // acceleration undefined, which the rows one by one find).
    const bool every_row_held = std::all_of(out.times.begin(), out.times.end(), [](std::int64_t t) { return t >= 1; });
    if (k_ * rows > many_category_rows && every_row_held) {
        out.group_times.assign(out.group_ratings.size(), 0);
        for (std::size_t i = 0; i < rows; ++i) out.group_times[out.group[i]] += out.times[i];
    }
    const bool none = s.subjects <= 1;  // no subject left: every value undefined

    // The categories' own values, in the rows' order.
    out.own_first.assign(k_ + 1, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        for (const rated_cell& cell : cells_of(counts_, counts_.rows[count_row_of(i)])) {
            if (kept[static_cast<std::size_t>(cell.category)]) ++out.own_first[static_cast<std::size_t>(cell.category) + 1];
        }
    }
    std::partial_sum(out.own_first.begin(), out.own_first.end(), out.own_first.begin());
    out.own_rows.resize(out.own_first[k_]);
    out.own_values.resize(out.own_first[k_]);
    {
        std::vector<std::size_t> next(out.own_first.begin(), out.own_first.end() - 1);
        for (std::size_t i = 0; i < rows; ++i) {
            const folded_row& row = counts_.rows[count_row_of(i)];
            for (std::size_t c = row.first_cell; c < row.end_cell; ++c) {
                const std::size_t j = static_cast<std::size_t>(counts_.cells[c].category);
                if (!kept[j]) continue;
                const std::size_t m = next[j]++;
                out.own_rows[m] = i;
                out.own_values[m] =
                    none ? undefined
                         : stored(category_kappa(s.total - row.ratings, s.subjects - 1,
                                                 s.category_total[j] - counts_.cells[c].count,
                                                 s.spread[j] - cell_terms_[c].spread));
            }
        }
    }

    // The estimates after the categories.
    out.after.resize(estimates_after_categories);
    bool any_after = false;
    for (std::size_t e = 0; e < estimates_after_categories; ++e) {
        if (!formed[e]) continue;
        out.after[e].assign(rows, undefined);
        any_after = true;
    }
    if (!any_after) return;
    out.every_row.resize(rows);
    std::iota(out.every_row.begin(), out.every_row.end(), std::size_t{0});
    if (none) {
        drop_not_kept();
        return;
    }

    __int128 squared_totals = 0;
    for (const std::int64_t tj : s.category_total) squared_totals += square(tj);
    __int128 squared_paired = 0;
    for (const std::int64_t tk : s.paired_total) squared_paired += square(tk);
    const std::size_t used = static_cast<std::size_t>(
        std::count_if(s.category_total.begin(), s.category_total.end(), [](std::int64_t t) { return t > 0; }));
    __int128 cohen_chance = 0;
    for (std::size_t k = 0; k < s.first.size(); ++k) cohen_chance += static_cast<__int128>(s.first[k]) * s.second[k];

    // Where the categories times the rows are many, a row's sums over the
    // categories take the shared terms between its own categories as
    // differences of those sums (O(cells) a row, within a few roundings of
    // the terms summed one by one, not to their bits); otherwise one by one.
    const bool grouped = k_ * rows > many_category_rows;
    // The terms every row shares, and their sums before each category:
    // Gwet's (the table less one subject: n = N - 1 for every row), and
    // Conger's for the rows of the raters at hand (set below).
    const std::int64_t subjects = s.subjects - 1;
    const double n = static_cast<double>(subjects);
    const bool gwet = kept_after(bootstrap_estimate::gwet_ac1) || kept_after(bootstrap_estimate::fleiss_subject_weighted);
    const bool conger = conger_ && kept_after(bootstrap_estimate::conger);
    std::vector<double> pi2_terms(k_, 0.0), fleiss_terms(k_, 0.0), conger_terms(k_, 0.0);
    std::vector<double> pi2_before(k_ + 1, 0.0), fleiss_before(k_ + 1, 0.0), conger_before(k_ + 1, 0.0);
    if (gwet) {
        for (std::size_t k = 0; k < k_; ++k) {
            const gwet_term term = gwet_term_of(s.share[k], s.holding[k], s.rest[k], subjects, n);
            pi2_terms[k] = term.squared_share;
            fleiss_terms[k] = term.fleiss_rest;
            pi2_before[k + 1] = pi2_before[k] + pi2_terms[k];
            fleiss_before[k + 1] = fleiss_before[k] + fleiss_terms[k];
        }
    }
    // Conger's sums less the row's ratings, restored after each row.
    std::vector<std::int64_t> by_category = conger ? s.by_category : std::vector<std::int64_t>();
    std::vector<std::int64_t> rated = conger ? s.rated : std::vector<std::int64_t>();
    const auto raters_of = [&](std::size_t i) {
        std::uint32_t mask = 0;
        for (const rater_cell& cell : cells_of(*raters_, raters_->rows[i])) mask |= std::uint32_t{1} << cell.rater;
        return mask;
    };
    // The rows in the order of their raters, so that Conger's shared terms
    // are formed once for the rows of the same raters.
    std::vector<std::size_t> order(rows);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<std::uint32_t> masks;
    if (conger) {
        for (std::size_t i = 0; i < rows; ++i) masks.push_back(raters_of(i));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return masks[a] < masks[b]; });
    }
    double conger_raters = 0;
    bool conger_set = false;
    std::uint32_t conger_mask = 0;

    for (const std::size_t i : order) {
        const std::size_t c = count_row_of(i);
        const folded_row& row = counts_.rows[c];
        const count_terms& t = count_terms_[c];
        const std::span<const rated_cell> cells = cells_of(counts_, row);
        const bool paired = t.ratings >= 2;
        const std::int64_t total = s.total - t.ratings;
        const std::int64_t paired_subjects = s.paired - (paired ? 1 : 0);
        const double paired_apart = paired ? s.paired_apart - t.paired_apart : s.paired_apart;
        const auto at = [&](bootstrap_estimate e) -> double& { return out.after[static_cast<std::size_t>(e)][i]; };

        if (kept_after(bootstrap_estimate::overall)) {
            __int128 squares = squared_totals;
            for (const rated_cell& cell : cells) {
                const std::int64_t tj = s.category_total[static_cast<std::size_t>(cell.category)];
                squares += square(tj - cell.count) - square(tj);
            }
            at(bootstrap_estimate::overall) = stored(overall_value(total, subjects, s.disagreement - t.disagreement, squares));
        }

        // The row's Conger sums, and the shared terms of its raters.
        std::span<const rater_cell> ratings_of_row;
        std::int64_t rater_paired = s.rater_paired;
        double rater_apart = s.rater_apart;
        std::size_t used_without = used;
        for (const rated_cell& cell : cells) {
            if (s.category_total[static_cast<std::size_t>(cell.category)] == cell.count) --used_without;
        }
        bool conger_defined = false;
        if (conger) {
            ratings_of_row = cells_of(*raters_, raters_->rows[i]);
            const rater_terms& rt = rater_terms_[i];
            if (rt.ratings >= 2) {
                rater_paired -= 1;
                rater_apart -= rt.apart;
            }
            conger_defined = rater_paired >= 1 && used_without >= 2;
            if (conger_defined && (!conger_set || masks[i] != conger_mask)) {
                std::copy(s.rated.begin(), s.rated.end(), rated.begin());
                for (const rater_cell& cell : ratings_of_row) --rated[static_cast<std::size_t>(cell.rater)];
                for (std::size_t k = 0; k < k_; ++k) {
                    conger_terms[k] = conger_term(s.by_category, rated, k_, k);
                    conger_before[k + 1] = conger_before[k] + conger_terms[k];
                }
                conger_raters = raters_rating(rated);
                conger_set = true;
                conger_mask = masks[i];
            }
        }

        // The sums over the categories, from the row's first category on.
        const bool fold_gwet = gwet && paired_subjects >= 1;
        double sum_pi2 = 0;
        double rest_fleiss = 0;
        double pair_chance = 0;
        if (fold_gwet || conger_defined) {
            if (conger_defined) {
                for (const rater_cell& cell : ratings_of_row) {
                    --by_category[static_cast<std::size_t>(cell.rater) * k_ + static_cast<std::size_t>(cell.category)];
                }
            }
            std::size_t k = static_cast<std::size_t>(cells.front().category);
            sum_pi2 = pi2_before[k];
            rest_fleiss = fleiss_before[k];
            pair_chance = conger_before[k];
            for (std::size_t m = 0; m <= cells.size(); ++m) {
                const std::size_t own = m < cells.size() ? static_cast<std::size_t>(cells[m].category) : k_;
                if (grouped) {
                    // The shared terms up to the next own category at once.
                    sum_pi2 += pi2_before[own] - pi2_before[k];
                    rest_fleiss += fleiss_before[own] - fleiss_before[k];
                    pair_chance += conger_before[own] - conger_before[k];
                    k = own;
                }
                for (; k < own; ++k) {
                    sum_pi2 += pi2_terms[k];
                    rest_fleiss += fleiss_terms[k];
                    pair_chance += conger_terms[k];
                }
                if (own == k_) break;
                if (fold_gwet) {
                    const cell_terms& ct = cell_terms_[row.first_cell + m];
                    const gwet_term term =
                        gwet_term_of(s.share[k] - ct.share, s.holding[k] - 1, s.rest[k] - ct.rest, subjects, n);
                    sum_pi2 += term.squared_share;
                    rest_fleiss += term.fleiss_rest;
                }
                if (conger_defined) pair_chance += conger_term(by_category, rated, k_, k);
                ++k;
            }
            if (conger_defined) {
                for (const rater_cell& cell : ratings_of_row) {
                    ++by_category[static_cast<std::size_t>(cell.rater) * k_ + static_cast<std::size_t>(cell.category)];
                }
                at(bootstrap_estimate::conger) =
                    stored(conger_value(rater_paired, used_without, conger_raters, pair_chance, rater_apart));
            }
        }

        if (paired_subjects >= 1) {
            // AC1 and Fleiss' kappa read the sums folded above when kept.
            const gwet_results g = gwet_values(paired_subjects, paired_apart, sum_pi2, rest_fleiss, k_);
            const std::pair<bootstrap_estimate, const std::optional<double>*> gwet_estimates[] = {
                {bootstrap_estimate::gwet_ac1, &g.ac1},
                {bootstrap_estimate::brennan_prediger, &g.brennan_prediger},
                {bootstrap_estimate::percent_agreement, &g.percent_agreement},
                {bootstrap_estimate::fleiss_subject_weighted, &g.fleiss_subject_weighted}};
            for (const auto& [e, value] : gwet_estimates) {
                if (kept_after(e)) at(e) = stored(*value);
            }
            if (kept_after(bootstrap_estimate::krippendorff_alpha)) {
                __int128 squares = squared_paired;
                double alpha_apart = s.alpha_apart;
                std::int64_t paired_ratings = s.paired_ratings;
                if (paired) {
                    for (const rated_cell& cell : cells) {
                        const std::int64_t tk = s.paired_total[static_cast<std::size_t>(cell.category)];
                        squares += square(tk - cell.count) - square(tk);
                    }
                    alpha_apart -= t.alpha_apart;
                    paired_ratings -= t.ratings;
                }
                at(bootstrap_estimate::krippendorff_alpha) = stored(alpha_value(paired_ratings, squares, alpha_apart));
            }
        }

        if (cohen_ && kept_after(bootstrap_estimate::cohen)) {
            const std::span<const rater_cell> pair = cells_of(*raters_, raters_->rows[i]);
            std::int64_t shared = s.shared;
            std::int64_t agreeing = s.agreeing;
            __int128 chance = cohen_chance;
            if (pair.size() == 2) {
                const std::size_t a = static_cast<std::size_t>(pair[0].category);
                const std::size_t b = static_cast<std::size_t>(pair[1].category);
                shared -= 1;
                if (rater_terms_[i].agreeing) agreeing -= 1;
                // The products of the categories the pair touches, before and after.
                const auto product = [&](std::size_t k, std::int64_t less_first, std::int64_t less_second) {
                    return static_cast<__int128>(s.first[k] - less_first) * (s.second[k] - less_second);
                };
                if (a == b) {
                    chance += product(a, 1, 1) - product(a, 0, 0);
                } else {
                    chance += product(a, 1, 0) - product(a, 0, 0) + product(b, 0, 1) - product(b, 0, 0);
                }
            }
            at(bootstrap_estimate::cohen) = stored(cohen_value(shared, agreeing, chance));
        }

        if (derived_kept) {
            // The derived rows from the row's other values (derive_values).
            std::array<std::optional<double>, estimates_after_categories> listed;
            for (std::size_t e = 0; e < estimates_after_categories; ++e) {
                if (!std::isnan(out.after[e][i])) listed[e] = out.after[e][i];
            }
            derive_values(listed);
            for (const estimate_entry& entry : estimate_list) {
                if (entry.derived.from_values != nullptr) at(entry.id) = stored(listed[listed_place(entry.id)]);
            }
        }
    }
    drop_not_kept();
}
