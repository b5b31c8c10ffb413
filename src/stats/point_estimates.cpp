// SPDX-License-Identifier: Apache-2.0
// Each value below is formed with the operations, in the order, of the
// function of the interval section that computes it (named at each), so
// that the same sums give the same double; the comments there give the
// formulas.
#include "stats/point_estimates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stats/rater_agreement.h"

namespace {

std::optional<double> finite_value(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

point_estimates::point_estimates(const folded_rows& counts, const rater_rows* raters)
    : counts_(counts), raters_(raters), k_(static_cast<std::size_t>(std::max(counts.n_categories, 0))) {
    count_terms_.reserve(counts.rows.size());
    cell_terms_.reserve(counts.cells.size());
    for (const folded_row& row : counts.rows) {
        const double n = static_cast<double>(row.ratings);
        count_terms& t = count_terms_.emplace_back();
        t.ratings = row.ratings;
        t.disagreement = disagreeing(row) / n;  // kappa_intervals
        if (row.ratings >= 2) {
            t.paired_apart = disagreeing(row) / (n * (n - 1));                         // gwet_coefficients
            t.alpha_apart = disagreeing(row) / static_cast<double>(row.ratings - 1);  // krippendorff_alpha
        }
        // cells_of(counts, row) is the row's run of counts.cells, in order.
        for (const rated_cell& cell : cells_of(counts, row)) {
            const std::int64_t x = cell.count;
            cell_terms& c = cell_terms_.emplace_back();
            c.spread = to_double(static_cast<__int128>(x) * (row.ratings - x)) / n;
            c.share = static_cast<double>(x) / n;
            c.rest = static_cast<double>(row.ratings - x) / n;
        }
    }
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
        for (const rater_cell& cell : cells) {
            const std::size_t k = static_cast<std::size_t>(cell.category);
            squares += 2 * counts_now[k] + 1;
            ++counts_now[k];
        }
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
        s.first[static_cast<std::size_t>(cells[0].category)] += times;
        s.second[static_cast<std::size_t>(cells[1].category)] += times;
    }
    if (!conger_) return;
    for (const rater_cell& cell : cells) {  // conger_kappa
        const std::size_t g = static_cast<std::size_t>(cell.rater);
        s.rated[g] += times;
        s.by_category[g * k_ + static_cast<std::size_t>(cell.category)] += times;
    }
    if (t.ratings >= 2) {
        s.rater_paired += times;
        s.rater_apart += static_cast<double>(times) * t.apart;
    }
}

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
    if (s.shared == 0) return std::nullopt;
    const __int128 rest = static_cast<__int128>(s.shared) * s.shared - chance;
    if (rest <= 0) return std::nullopt;
    return finite_value(to_double(static_cast<__int128>(s.agreeing) * s.shared - chance) / to_double(rest));
}

std::optional<double> point_estimates::conger_of(const sums& s) const {
    // conger_kappa
    if (s.rater_paired < 1) return std::nullopt;
    const std::size_t used = static_cast<std::size_t>(
        std::count_if(s.category_total.begin(), s.category_total.end(), [](std::int64_t t) { return t > 0; }));
    if (used < 2) return std::nullopt;
    std::vector<double> share_sum(k_, 0.0);
    std::vector<double> share_squares(k_, 0.0);
    double r = 0;
    for (std::size_t g = 0; g < n_raters_; ++g) {
        if (s.rated[g] == 0) continue;
        r += 1;
        const double n_g = static_cast<double>(s.rated[g]);
        for (std::size_t k = 0; k < k_; ++k) {
            const double p = static_cast<double>(s.by_category[g * k_ + k]) / n_g;
            share_sum[k] += p;
            share_squares[k] += p * p;
        }
    }
    double pair_chance = 0;
    for (std::size_t k = 0; k < k_; ++k) pair_chance += share_sum[k] * share_sum[k] - share_squares[k];
    const double pairs = r * (r - 1);
    const double pe = pair_chance / pairs;
    const double rest_pe = 1 - pe;
    const double apart = s.rater_apart / static_cast<double>(s.rater_paired);
    return finite_value(1 - apart / rest_pe);
}

void point_estimates::values_of(const sums& s, std::vector<std::optional<double>>& out) const {
    out.assign(k_ + estimates_after_categories, std::nullopt);
    // table_estimates: a table without a subject has no estimate.
    if (s.subjects <= 0 || s.past_range) return;
    const auto at = [&](bootstrap_estimate e) -> std::optional<double>& {
        return out[k_ + static_cast<std::size_t>(e)];
    };

    // kappa_intervals_shown. A category that holds no rating or every
    // rating has no kappa (recorded_estimates).
    {
        const double t = static_cast<double>(s.total);
        const double excess = static_cast<double>(s.total - s.subjects);
        __int128 squared_totals = 0;
        for (const std::int64_t tj : s.category_total) squared_totals += static_cast<__int128>(tj) * tj;
        const __int128 chance_numerator = static_cast<__int128>(s.total) * s.total - squared_totals;
        const double overall_scale = excess * (to_double(chance_numerator) / (t * t));
        at(bootstrap_estimate::overall) = finite_value(1 - s.disagreement / overall_scale);
        for (std::size_t j = 0; j < k_; ++j) {
            const std::int64_t tj = s.category_total[j];
            if (tj == 0 || tj == s.total) continue;
            const double pq = to_double(static_cast<__int128>(tj) * (s.total - tj));
            const double scale = excess * (pq / (t * t));
            out[j] = finite_value(1 - s.spread[j] / scale);
        }
    }

    // gwet_coefficients
    if (s.paired >= 1) {
        const double n = static_cast<double>(s.subjects);
        const double n2 = static_cast<double>(s.paired);
        double sum_pi2 = 0;
        double rest_fleiss = 0;
        for (std::size_t k = 0; k < k_; ++k) {
            const double pi = s.share[k] / n;
            sum_pi2 += pi * pi;
            rest_fleiss += pi * ((static_cast<double>(s.subjects - s.holding[k]) + s.rest[k]) / n);
        }
        const double apart = s.paired_apart / n2;
        const double qd = static_cast<double>(k_);
        const double rest_ac1 = (qd - 2 + sum_pi2) / (qd - 1);
        const double rest_bp = (qd - 1) / qd;
        at(bootstrap_estimate::gwet_ac1) = finite_value(1 - apart / rest_ac1);
        at(bootstrap_estimate::brennan_prediger) = finite_value(1 - apart / rest_bp);
        at(bootstrap_estimate::percent_agreement) = finite_value(1 - apart / 1.0);
        if (rest_fleiss > 0) at(bootstrap_estimate::fleiss_subject_weighted) = finite_value(1 - apart / rest_fleiss);
    }

    // krippendorff_alpha
    if (s.paired >= 1) {
        __int128 squared_totals = 0;
        for (const std::int64_t tk : s.paired_total) squared_totals += static_cast<__int128>(tk) * tk;
        const __int128 chance_numerator =
            static_cast<__int128>(s.paired_ratings) * s.paired_ratings - squared_totals;
        if (chance_numerator > 0) {
            const double total = static_cast<double>(s.paired_ratings);
            const double rest_pe = to_double(chance_numerator) / (total * total);
            const double apart_prime = s.alpha_apart / total;
            const double apart = (total - 1) / total * apart_prime;
            at(bootstrap_estimate::krippendorff_alpha) = finite_value(1 - apart / rest_pe);
        }
    }

    // rater_kappas: Cohen's kappa for two raters, Conger's for 3 to 25.
    if (cohen_) at(bootstrap_estimate::cohen) = cohen_of(s);
    if (conger_) at(bootstrap_estimate::conger) = conger_of(s);
}
