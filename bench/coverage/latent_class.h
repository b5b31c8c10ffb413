// SPDX-License-Identifier: Apache-2.0
// The latent-class model of the coverage benchmark, and the values its
// coefficients tend to as the subjects grow.
//
// Each subject has a true category drawn from the shares p. Each rater
// rates it independently: with probability m the rating is missing;
// otherwise, with probability a the rater reports the true category, and
// else a category drawn uniformly from all q categories (the true one
// among them). A subject left with no rating is dropped.
//
// A rating of a subject whose true category is c falls in j with
// probability P(j | c) = a [j = c] + (1 - a) / q, independently of the
// subject's other ratings and of which of them are missing. Hence, over
// the subjects kept:
//   pi_j = sum_c p_c P(j | c) = a p_j + (1 - a) / q   (the share of ratings in j),
//   P_jj = sum_c p_c P(j | c)^2                      (two ratings of one subject both in j),
//   P_o  = sum_j P_jj                                (two ratings of one subject agree).
// None of them depends on the raters or on m. Every coefficient below is
// a smooth function of averages over subjects whose limits these are
// (pairs of ratings within a subject, shares of ratings), and the limits
// are:
//   pooled kappa, Krippendorff's alpha, Conger's kappa:
//       (P_o - sum_j pi_j^2) / (1 - sum_j pi_j^2),
//     (Conger's rater-specific shares all tend to pi, as the raters are
//     exchangeable, so the variance of the shares over raters vanishes;
//     alpha's factor (1 - 1 / sum r_i) tends to 1);
//   kappa of category j: (P_jj - pi_j^2) / (pi_j (1 - pi_j)),
//     the pooled kappa of the table "j or not j";
//   Gwet's AC1: (P_o - pe) / (1 - pe), pe = sum_j pi_j (1 - pi_j) / (q - 1);
//   Brennan-Prediger: (P_o - 1 / q) / (1 - 1 / q).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stats/folded_rows.h"
#include "stats/rater_rows.h"
#include "stats/resampling.h"

struct latent_class_model {
    std::vector<double> shares;  // p, one per category (q of them), summing to 1
    int raters = 0;              // raters per subject
    double accuracy = 0;         // a
    double missing = 0;          // m
};

inline int model_categories(const latent_class_model& model) { return static_cast<int>(model.shares.size()); }

// A double uniform in [0, 1) from the top 53 bits of one output of `g`.
inline double unit_double(xoshiro256ss& g) { return static_cast<double>(g.next() >> 11) * 0x1.0p-53; }

// The category of the uniform draw `u` in [0, 1) by the shares `shares`:
// the first j whose cumulative share exceeds u (the last category when
// rounding leaves the sum of the shares at or below u).
int category_of_draw(std::span<const double> shares, double u);

// One simulated table: `generated` subjects drawn, those with a rating kept.
struct simulated_table {
    folded_rows counts;      // the kept subjects' counts by category
    rater_rows raters;       // the same subjects' ratings by rater
    std::int64_t generated = 0;
    std::int64_t kept = 0;                 // subjects with at least one rating
    std::int64_t ratings = 0;              // every rating
    std::int64_t rating_last_category = 0; // subjects with at least one rating in the last category
};

// `subjects` subjects of `model`, drawn from `g` in turn: for each subject
// its true category (one draw), then for each rater whether the rating is
// missing (one draw) and, when it is not, whether the rater reports the
// true category (one draw) or else which category (one `below` draw).
simulated_table simulate_table(const latent_class_model& model, std::int64_t subjects, xoshiro256ss& g);

// pi_j for every category.
std::vector<double> rating_shares(const latent_class_model& model);

// The limits of the coefficients under `model`, as above.
struct model_limits {
    std::vector<double> category_kappa;  // one per category
    double pooled_kappa = 0;
    double gwet_ac1 = 0;
    double brennan_prediger = 0;
    double krippendorff_alpha = 0;
    double identified_raters = 0;        // Conger's kappa (Cohen's for two raters)
};
model_limits limits_of(const latent_class_model& model);

// One setting's point for the smallest sufficient count: the mean number of
// subjects rating the rarest category and how often its interval covered.
struct coverage_point {
    double mean_count = 0;
    std::int64_t covered = 0;
    std::int64_t replications = 0;
};

// Whether `p` covered in at least `percent` percent of its replications,
// counted in whole numbers (covered x 100 >= percent x replications).
bool covers_at_least(const coverage_point& p, int percent);

// The smallest mean count s among `points` such that every point whose mean
// count is s or more covers at least `percent` percent; nothing when no
// mean count has that property (the point of the largest mean count falls
// short) or there are no points.
std::optional<double> smallest_sufficient_count(std::span<const coverage_point> points, int percent);
