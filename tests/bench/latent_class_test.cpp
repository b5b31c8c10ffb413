// SPDX-License-Identifier: Apache-2.0
// The pieces of the coverage benchmark (bench/coverage/latent_class.h): the
// simulated tables have the model's shares on a large sample, the limits
// are the model's values, the estimators reach them, and the smallest
// sufficient count follows its rule. The expected figures are exact
// fractions worked out by hand from the model (with Python's fractions as
// the calculator), not taken from the program.
#include "latent_class.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "stats/bootstrap.h"
#include "support/table_estimates.h"

namespace {

const std::vector<double> two_shares = {0.7, 0.3};
const std::vector<double> four_shares = {0.4, 0.3, 0.2, 0.1};

// What a model implies for the subjects kept.
struct share_case {
    const char* name;
    latent_class_model model;
    std::vector<double> rating_share;  // pi_j = a p_j + (1 - a) / q
    double kept_share;                 // 1 - m^r of the subjects generated
    double ratings_per_kept;           // r (1 - m) / (1 - m^r)
    double rating_last_share;          // of the kept: sum_c p_c (1 - (1 - (1 - m) P(q | c))^r) / (1 - m^r)
    double pair_agreement;             // P_o, two ratings of one subject in the same category
};

const share_case share_cases[] = {
    {"q2 r3 a.8 m0", {two_shares, 3, 0.8, 0.0}, {33.0 / 50, 17.0 / 50}, 1.0, 3.0, 2447.0 / 5000, 41.0 / 50},
    {"q2 r3 a.5 m.4", {two_shares, 3, 0.5, 0.4}, {3.0 / 5, 2.0 / 5}, 117.0 / 125, 25.0 / 13, 289.0 / 520,
     5.0 / 8},
    {"q4 r6 a.5 m.4", {four_shares, 6, 0.5, 0.4}, {13.0 / 40, 11.0 / 40, 9.0 / 40, 7.0 / 40}, 15561.0 / 15625,
     6250.0 / 1729, 139875569.0 / 323747840, 7.0 / 16},
    {"q4 r3 a.8 m0", {four_shares, 3, 0.8, 0.0}, {37.0 / 100, 29.0 / 100, 21.0 / 100, 13.0 / 100}, 1.0, 3.0,
     9121.0 / 40000, 73.0 / 100},
};

TEST(LatentClass, LargeTableHasTheModelsShares) {
    constexpr std::int64_t subjects = 200000;
    for (const share_case& c : share_cases) {
        xoshiro256ss g(12345);
        const simulated_table t = simulate_table(c.model, subjects, g);
        const double kept = static_cast<double>(t.kept);
        EXPECT_EQ(t.generated, subjects) << c.name;
        EXPECT_EQ(t.counts.subjects, t.kept) << c.name;
        EXPECT_EQ(t.raters.subjects, t.kept) << c.name;
        EXPECT_EQ(t.counts.total, t.ratings) << c.name;
        EXPECT_NEAR(kept / static_cast<double>(subjects), c.kept_share, 0.003) << c.name;
        EXPECT_NEAR(static_cast<double>(t.ratings) / kept, c.ratings_per_kept, 0.015) << c.name;
        EXPECT_NEAR(static_cast<double>(t.rating_last_category) / kept, c.rating_last_share, 0.005) << c.name;
        ASSERT_EQ(t.counts.category_total.size(), c.rating_share.size()) << c.name;
        for (std::size_t j = 0; j < c.rating_share.size(); ++j) {
            EXPECT_NEAR(static_cast<double>(t.counts.category_total[j]) / static_cast<double>(t.ratings),
                        c.rating_share[j], 0.005)
                << c.name << " category " << j;
        }
        // The agreeing ordered pairs of ratings within subjects, over all such pairs.
        double agreeing = 0;
        double pairs = 0;
        std::int64_t last_rated = 0;
        for (const folded_row& row : t.counts.rows) {
            const double times = static_cast<double>(row.times);
            pairs += times * static_cast<double>(row.ratings * (row.ratings - 1));
            for (const rated_cell& cell : cells_of(t.counts, row)) {
                agreeing += times * static_cast<double>(cell.count * (cell.count - 1));
                if (cell.category == static_cast<std::int32_t>(c.rating_share.size()) - 1) last_rated += row.times;
            }
        }
        EXPECT_NEAR(agreeing / pairs, c.pair_agreement, 0.006) << c.name;
        EXPECT_EQ(last_rated, t.rating_last_category) << c.name;
        // The rows of ratings and of counts hold the same subjects.
        EXPECT_NO_THROW(count_rows_of(t.counts, t.raters)) << c.name;
        EXPECT_EQ(t.raters.n_raters, c.model.raters) << c.name;
    }
}

TEST(LatentClass, SameSeedSameTableOtherSeedOther) {
    const latent_class_model model{four_shares, 6, 0.5, 0.4};
    xoshiro256ss a(7);
    xoshiro256ss b(7);
    xoshiro256ss c(8);
    const simulated_table ta = simulate_table(model, 300, a);
    const simulated_table tb = simulate_table(model, 300, b);
    const simulated_table tc = simulate_table(model, 300, c);
    EXPECT_EQ(ta.counts.category_total, tb.counts.category_total);
    EXPECT_EQ(ta.raters.rows.size(), tb.raters.rows.size());
    EXPECT_EQ(a.next(), b.next());
    EXPECT_NE(ta.counts.category_total, tc.counts.category_total);
}

TEST(LatentClass, EveryRatingMissingDropsEverySubject) {
    xoshiro256ss g(1);
    const simulated_table t = simulate_table({two_shares, 3, 0.8, 1.0}, 50, g);
    EXPECT_EQ(t.generated, 50);
    EXPECT_EQ(t.kept, 0);
    EXPECT_TRUE(t.counts.rows.empty());
    EXPECT_TRUE(t.raters.rows.empty());
}

struct draw_case {
    double u;
    int category;
};

TEST(LatentClass, CategoryOfDraw) {
    const draw_case cases[] = {{0.0, 0}, {0.39, 0}, {0.41, 1}, {0.69, 1}, {0.71, 2}, {0.89, 2}, {0.91, 3},
                               {0.999999, 3}};
    for (const draw_case& c : cases) EXPECT_EQ(category_of_draw(four_shares, c.u), c.category) << c.u;
    // Shares whose sum rounds below 1: a draw above it still lands in the last category.
    const std::vector<double> thirds = {0.3333, 0.3333, 0.3333};
    EXPECT_EQ(category_of_draw(thirds, 0.99995), 2);
}

TEST(LatentClass, UnitDoubleIsTopBits) {
    xoshiro256ss g(99);
    xoshiro256ss copy(99);
    for (int i = 0; i < 1000; ++i) {
        const double u = unit_double(g);
        EXPECT_EQ(u, std::ldexp(static_cast<double>(copy.next() >> 11), -53));
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

// The limits of a model, worked out by hand as fractions.
struct limit_case {
    const char* name;
    latent_class_model model;
    double pooled;
    double last_category;
    double ac1;
    double brennan_prediger;
};

const limit_case limit_cases[] = {
    // q = 2, a = .8: pi = (33/50, 17/50), P_o = 41/50.
    {"q2 a.8", {two_shares, 3, 0.8, 0.0}, 112.0 / 187, 112.0 / 187, 464.0 / 689, 16.0 / 25},
    // q = 2, a = .5: pi = (3/5, 2/5), P_o = 5/8.
    {"q2 a.5", {two_shares, 6, 0.5, 0.4}, 7.0 / 32, 7.0 / 32, 29.0 / 104, 1.0 / 4},
    // q = 4, a = .5: pi = (13, 11, 9, 7)/40, P_o = 7/16.
    {"q4 a.5", {four_shares, 6, 0.5, 0.4}, 14.0 / 59, 12.0 / 77, 46.0 / 181, 1.0 / 4},
    // q = 4, a = .8: pi = (37, 29, 21, 13)/100, P_o = 73/100.
    {"q4 a.8", {four_shares, 3, 0.8, 0.0}, 224.0 / 359, 192.0 / 377, 736.0 / 1141, 16.0 / 25},
    // Raters who always see the truth agree perfectly; raters who never do, only by chance.
    {"q4 a1", {four_shares, 3, 1.0, 0.0}, 1.0, 1.0, 1.0, 1.0},
    {"q4 a0", {four_shares, 3, 0.0, 0.0}, 0.0, 0.0, 0.0, 0.0},
};

TEST(LatentClass, LimitsAreTheModelsValues) {
    for (const limit_case& c : limit_cases) {
        const model_limits l = limits_of(c.model);
        EXPECT_NEAR(l.pooled_kappa, c.pooled, 1e-12) << c.name;
        ASSERT_EQ(l.category_kappa.size(), c.model.shares.size()) << c.name;
        EXPECT_NEAR(l.category_kappa.back(), c.last_category, 1e-12) << c.name;
        EXPECT_NEAR(l.gwet_ac1, c.ac1, 1e-12) << c.name;
        EXPECT_NEAR(l.brennan_prediger, c.brennan_prediger, 1e-12) << c.name;
        EXPECT_NEAR(l.krippendorff_alpha, c.pooled, 1e-12) << c.name;
        EXPECT_NEAR(l.identified_raters, c.pooled, 1e-12) << c.name;
    }
}

// The estimators on a large table come near the limits: the limits are those
// of these estimators, missing ratings and raters' counts included.
TEST(LatentClass, EstimatesOnALargeTableReachTheLimits) {
    constexpr std::int64_t subjects = 300000;
    for (const limit_case& c : limit_cases) {
        if (c.model.accuracy == 1.0 || c.model.accuracy == 0.0) continue;
        xoshiro256ss g(2024);
        const simulated_table t = simulate_table(c.model, subjects, g);
        const int q = model_categories(c.model);
        const std::vector<std::optional<double>> v = table_estimates(t.counts, &t.raters, 95);
        const auto at = [&](bootstrap_estimate e) { return v[estimate_index(q, e)]; };
        ASSERT_TRUE(at(bootstrap_estimate::overall).has_value()) << c.name;
        ASSERT_TRUE(v[static_cast<std::size_t>(q - 1)].has_value()) << c.name;
        ASSERT_TRUE(at(bootstrap_estimate::gwet_ac1).has_value()) << c.name;
        ASSERT_TRUE(at(bootstrap_estimate::brennan_prediger).has_value()) << c.name;
        ASSERT_TRUE(at(bootstrap_estimate::krippendorff_alpha).has_value()) << c.name;
        ASSERT_TRUE(at(bootstrap_estimate::conger).has_value()) << c.name;
        EXPECT_NEAR(*at(bootstrap_estimate::overall), c.pooled, 0.01) << c.name;
        EXPECT_NEAR(*v[static_cast<std::size_t>(q - 1)], c.last_category, 0.01) << c.name;
        EXPECT_NEAR(*at(bootstrap_estimate::gwet_ac1), c.ac1, 0.01) << c.name;
        EXPECT_NEAR(*at(bootstrap_estimate::brennan_prediger), c.brennan_prediger, 0.01) << c.name;
        EXPECT_NEAR(*at(bootstrap_estimate::krippendorff_alpha), c.pooled, 0.01) << c.name;
        EXPECT_NEAR(*at(bootstrap_estimate::conger), c.pooled, 0.01) << c.name;
    }
}

struct sufficient_case {
    const char* name;
    std::vector<coverage_point> points;
    std::optional<double> expected;
};

TEST(LatentClass, SmallestSufficientCount) {
    const sufficient_case cases[] = {
        {"every point covers", {{30, 95, 100}, {10, 93, 100}, {20, 99, 100}}, 10.0},
        {"the largest count falls short", {{10, 99, 100}, {50, 92, 100}, {20, 99, 100}}, std::nullopt},
        {"a shortfall in the middle", {{10, 80, 100}, {20, 95, 100}, {30, 90, 100}, {40, 94, 100}, {50, 96, 100}},
         40.0},
        {"a tie with a shortfall", {{30, 95, 100}, {30, 92, 100}, {40, 95, 100}, {20, 99, 100}}, 40.0},
        {"929 of 1000 falls short", {{10, 1000, 1000}, {20, 929, 1000}, {30, 930, 1000}}, 30.0},
        {"no points", {}, std::nullopt},
    };
    for (const sufficient_case& c : cases) {
        EXPECT_EQ(smallest_sufficient_count(c.points, 93), c.expected) << c.name;
    }
}

}  // namespace
