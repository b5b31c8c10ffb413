// SPDX-License-Identifier: Apache-2.0
#include "latent_class.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

int category_of_draw(std::span<const double> shares, double u) {
    double cumulative = 0;
    for (std::size_t j = 0; j + 1 < shares.size(); ++j) {
        cumulative += shares[j];
        if (u < cumulative) return static_cast<int>(j);
    }
    return static_cast<int>(shares.size()) - 1;
}

simulated_table simulate_table(const latent_class_model& model, std::int64_t subjects, xoshiro256ss& g) {
    const int q = model_categories(model);
    if (q < 2 || model.raters < 1 || subjects < 0) throw std::invalid_argument("a model needs two categories and a rater");
    const std::uint64_t q_draw = static_cast<std::uint64_t>(q);
    const std::size_t last = static_cast<std::size_t>(q - 1);

    simulated_table out;
    out.generated = subjects;
    row_gatherer count_gatherer;
    rater_gatherer rating_gatherer;
    std::vector<rater_cell> ratings;
    std::vector<std::int64_t> counts(static_cast<std::size_t>(q));
    std::vector<rated_cell> cells;
    for (std::int64_t s = 0; s < subjects; ++s) {
        const int truth = category_of_draw(model.shares, unit_double(g));
        ratings.clear();
        for (int rater = 0; rater < model.raters; ++rater) {
            if (unit_double(g) < model.missing) continue;
            const int category =
                unit_double(g) < model.accuracy ? truth : static_cast<int>(below(g, q_draw));
            ratings.push_back({rater, category});
        }
        if (ratings.empty()) continue;
        ++out.kept;
        out.ratings += static_cast<std::int64_t>(ratings.size());
        std::fill(counts.begin(), counts.end(), 0);
        for (const rater_cell& r : ratings) ++counts[static_cast<std::size_t>(r.category)];
        if (counts[last] > 0) ++out.rating_last_category;
        cells.clear();
        for (std::size_t j = 0; j < counts.size(); ++j) {
            if (counts[j] > 0) cells.push_back({static_cast<std::int32_t>(j), counts[j]});
        }
        gather_row(count_gatherer, cells, 1);
        gather_rater_row(rating_gatherer, ratings, 1);
    }
    out.counts = fold_gathered(std::move(count_gatherer), q);
    out.raters = fold_rater_rows(std::move(rating_gatherer), model.raters, q);
    return out;
}

std::vector<double> rating_shares(const latent_class_model& model) {
    const double q = static_cast<double>(model_categories(model));
    std::vector<double> pi;
    for (double p : model.shares) pi.push_back(model.accuracy * p + (1 - model.accuracy) / q);
    return pi;
}

model_limits limits_of(const latent_class_model& model) {
    const std::size_t k = model.shares.size();
    const double q = static_cast<double>(k);
    const double a = model.accuracy;
    const std::vector<double> pi = rating_shares(model);
    // P_jj = sum_c p_c P(j | c)^2.
    std::vector<double> both(k, 0.0);
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t j = 0; j < k; ++j) {
            const double given = (j == c ? a : 0.0) + (1 - a) / q;
            both[j] += model.shares[c] * given * given;
        }
    }
    double agree = 0;       // P_o
    double pi_squares = 0;  // sum pi_j^2
    double pi_spread = 0;   // sum pi_j (1 - pi_j)
    for (std::size_t j = 0; j < k; ++j) {
        agree += both[j];
        pi_squares += pi[j] * pi[j];
        pi_spread += pi[j] * (1 - pi[j]);
    }
    model_limits out;
    for (std::size_t j = 0; j < k; ++j) out.category_kappa.push_back((both[j] - pi[j] * pi[j]) / (pi[j] * (1 - pi[j])));
    out.pooled_kappa = (agree - pi_squares) / (1 - pi_squares);
    const double pe_ac1 = pi_spread / (q - 1);
    out.gwet_ac1 = (agree - pe_ac1) / (1 - pe_ac1);
    out.brennan_prediger = (agree - 1 / q) / (1 - 1 / q);
    out.krippendorff_alpha = out.pooled_kappa;
    out.identified_raters = out.pooled_kappa;
    return out;
}

bool covers_at_least(const coverage_point& p, int percent) {
    return p.covered * 100 >= static_cast<std::int64_t>(percent) * p.replications;
}

std::optional<double> smallest_sufficient_count(std::span<const coverage_point> points, int percent) {
    std::optional<double> best;
    for (const coverage_point& candidate : points) {
        bool sufficient = true;
        for (const coverage_point& p : points) {
            if (p.mean_count >= candidate.mean_count && !covers_at_least(p, percent)) sufficient = false;
        }
        if (sufficient && (!best || candidate.mean_count < *best)) best = candidate.mean_count;
    }
    return best;
}
