// SPDX-License-Identifier: Apache-2.0
// The results section's statistics in double from folded rows. Expected values are published ones, or come from an independent
// Python script written apart from this code: every quantity of the
// formulas (kappa_j = 1 - Q_j / (N (M - 1) p_j q_j), s_j, s as in
// stats/kappa.h) a fractions.Fraction over the dense rows, square roots
// with decimal at 60 digits, printed to 17 digits; p-values there are
// 0.5 erfc(|z| / sqrt 2) in double.
#include "stats/direct_kappa.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "stats/agreement_intervals.h"
#include "stats/folded_rows.h"
#include "stats/interval_record.h"
#include "stats/other_coefficients.h"

namespace {

using enum bootstrap_estimate;  // the estimates of the list by name

using groups_t = std::vector<std::pair<std::vector<std::int32_t>, std::int64_t>>;

groups_t single(const std::vector<std::vector<std::int32_t>>& rows) {
    groups_t groups;
    for (const auto& row : rows) groups.emplace_back(row, 1);
    return groups;
}

// The folded rows of `groups` (each row with its number of subjects),
// gathered as sparse rows.
folded_rows fold(const groups_t& groups, int k) {
    row_gatherer g;
    for (const auto& [row, times] : groups) {
        std::vector<rated_cell> cells;
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (row[j] != 0) cells.push_back({static_cast<std::int32_t>(j), row[j]});
        }
        gather_row(g, cells, times);
    }
    return fold_gathered(std::move(g), k);
}

const std::vector<std::vector<std::int32_t>> four_each = {{4, 0, 0}, {3, 1, 0}, {0, 4, 0}, {0, 3, 1}, {1, 1, 2},
                                                          {0, 0, 4}, {2, 2, 0}, {0, 1, 3}, {4, 0, 0}, {1, 0, 3}};
const std::vector<std::vector<std::int32_t>> two_or_three = {{3, 0, 0}, {1, 1, 0}, {0, 3, 0}, {0, 1, 2}, {2, 0, 0},
                                                             {0, 0, 3}, {0, 2, 0}, {2, 1, 0}, {0, 1, 2}, {0, 2, 0}};
// Fleiss (1971), 30 patients, 6 psychiatrists, 5 diagnoses: the rater
// codes of statsmodels' test data (test_inter_rater.py, `diagnoses`, the
// data of R's irr package) counted per patient.
const std::vector<std::vector<std::int32_t>> fleiss_1971 = {
    {0, 0, 0, 6, 0}, {0, 3, 0, 0, 3}, {0, 1, 4, 0, 1}, {0, 0, 0, 0, 6}, {0, 3, 0, 3, 0},
    {2, 0, 4, 0, 0}, {0, 0, 4, 0, 2}, {2, 0, 3, 1, 0}, {2, 0, 0, 4, 0}, {0, 0, 0, 0, 6},
    {1, 0, 0, 5, 0}, {1, 1, 0, 4, 0}, {0, 3, 3, 0, 0}, {1, 0, 0, 5, 0}, {0, 2, 0, 3, 1},
    {0, 0, 5, 0, 1}, {3, 0, 0, 1, 2}, {5, 1, 0, 0, 0}, {0, 2, 0, 4, 0}, {1, 0, 2, 0, 3},
    {0, 0, 0, 0, 6}, {0, 1, 0, 5, 0}, {0, 2, 0, 1, 3}, {2, 0, 0, 4, 0}, {1, 0, 0, 4, 1},
    {0, 5, 0, 1, 0}, {4, 0, 0, 0, 2}, {0, 2, 0, 4, 0}, {1, 0, 5, 0, 0}, {0, 0, 0, 0, 6}};

// Some rows with multiplicities of billions: T = 41197530818, T^2 above
// 2^63 (the script's exact kappa is 3714313683496956845979454777435 /
// 15993086689244339508948116997456).
const groups_t huge_table = {{{3, 1, 0}, 4000000007}, {{0, 2, 2}, 2999999989}, {{1, 1, 1}, 1234567891},
                             {{5, 0, 0}, 987654321},  {{0, 0, 2}, 1500000001}, {{2, 0, 0}, 777777777}};

groups_t with_unused_category(const std::vector<std::vector<std::int32_t>>& rows) {
    groups_t groups = single(rows);
    for (auto& group : groups) group.first.push_back(0);
    return groups;
}

struct figures_case {
    const char* name;
    groups_t groups;
    int k;
    std::vector<double> kappa, se0, p;  // k per category, then overall
    double z, po, pe;
    double tolerance;                   // relative, on kappa, s.e. and z
};

const std::vector<figures_case>& figures_cases() {
    // Four ratings each: kappa_j = 121/225, 23/63, 41/81, kappa = 251/531,
    // every s_j = sqrt(2 / (10 x 4 x 3)).
    static const std::vector<figures_case> cases = {
        {"four ratings each", single(four_each), 3,
         {121.0 / 225, 23.0 / 63, 41.0 / 81, 251.0 / 531},
         {0.12909944487358058, 0.12909944487358058, 0.12909944487358058, 0.091474841292138578},
         {1.552614241e-05, 0.002342776139, 4.412811898e-05, 1.186452528e-07},
         5.1674649044260166, 0.65, 0.33625, 1e-14},
        {"two or three ratings", single(two_or_three), 3,
         {0.6576967592592593, 0.35984848484848486, 0.5764411027568922, 71.0 / 136},
         {0.21746800776599165, 0.21664088962676242, 0.21800381905909202, 0.15617400632178544},
         {0.001245889412, 0.04835303044, 0.004094467866, 0.0004146848617},
         3.3428022743666235, 0.6875, 0.34615384615384615, 1e-14},
        {"Fleiss 1971", single(fleiss_1971), 5,
         {0.24475524475524477, 0.24475524475524477, 0.52000000000000002, 0.47112727272727273, 0.56611780682396873,
          5437.0 / 12637},
         {0.047140452079103168, 0.047140452079103168, 0.047140452079103168, 0.047140452079103168,
          0.047140452079103168, 0.024373932099411157},
         {1.03999586e-07, 1.03999586e-07, direct_p_floor, direct_p_floor, direct_p_floor, direct_p_floor},
         17.651830582991366, 0.55555555555555558, 0.21993827160493828, 1e-14},
        // Nobody used category 4: every other figure as without it.
        {"a category nobody used", with_unused_category(four_each), 4,
         {121.0 / 225, 23.0 / 63, 41.0 / 81, 0, 251.0 / 531},
         {0.12909944487358058, 0.12909944487358058, 0.12909944487358058, 0, 0.091474841292138578},
         {1.552614241e-05, 0.002342776139, 4.412811898e-05, 1, 1.186452528e-07},
         5.1674649044260166, 0.65, 0.33625, 1e-14},
        // One subject with two ratings among three with one.
        {"one paired subject", {{{1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{0, 0, 1}, 1}, {{2, 0, 0}, 1}}, 3,
         {1, 1, 1, 1},
         {1.0246950765959599, 1.2942179105544784, 1.2942179105544784, 1.1392801164215363},
         {0.164556993, 0.2198596196, 0.2198596196, 0.1900404457},
         0.87774725950715848, 1, 0.44, 1e-14},
        {"multiplicities of billions", huge_table, 3,
         {0.48414795732904581, -0.15840161648815843, 0.3105235329099334, 0.23224495406474002},
         {4.2601356440507646e-06, 4.299586470218314e-06, 4.3114816733867146e-06, 3.1274490244434716e-06},
         {direct_p_floor, direct_p_floor, direct_p_floor, direct_p_floor},
         74260.188495340204, 0.51278320570311309, 0.36540072660366357, 1e-12},
    };
    return cases;
}

void expect_relative(double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected) + 1e-300) << what;
}

TEST(DirectKappa, FiguresHoldToTheExactValues) {
    for (const figures_case& c : figures_cases()) {
        const direct_results r = compute_direct_kappa(fold(c.groups, c.k));
        const std::string name = c.name;
        ASSERT_EQ(r.status, kappa_status::defined) << name;
        ASSERT_EQ(r.n_categories, c.k) << name;
        const std::size_t k = static_cast<std::size_t>(c.k);
        ASSERT_EQ(r.kappa.size(), k + 1) << name;
        for (std::size_t j = 0; j <= k; ++j) {
            const std::string what = name + " element " + std::to_string(j);
            expect_relative(r.kappa[j], c.kappa[j], c.tolerance, what + " kappa");
            expect_relative(r.se0[j], c.se0[j], c.tolerance, what + " s.e.");
            // 1 - Phi(z) in double keeps about 16 digits of Phi.
            EXPECT_NEAR(r.p[j], c.p[j], 1e-6 * c.p[j] + 2e-16) << what << " p";
            if (c.se0[j] == 0) {
                EXPECT_EQ(r.z[j], 0) << what;
                EXPECT_EQ(r.p[j], 1) << what;
            } else {
                expect_relative(r.z[j], c.kappa[j] / c.se0[j], 10 * c.tolerance, what + " z");
            }
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (c.se0[j] == 0) {
                EXPECT_EQ(r.proportion[j], 0) << name;
            }
        }
        expect_relative(r.z[k], c.z, 10 * c.tolerance, name + " z");
        expect_relative(r.po, c.po, c.tolerance, name + " Po");
        expect_relative(r.pe, c.pe, c.tolerance, name + " Pe");
    }
}

TEST(DirectKappa, FleissPublishedValues) {
    // Fleiss (1971): kappa 0.430, per category 0.245, 0.245, 0.520, 0.471,
    // 0.566; irr: z = 17.65183.
    const direct_results r = compute_direct_kappa(fold(single(fleiss_1971), 5));
    ASSERT_EQ(r.status, kappa_status::defined);
    EXPECT_NEAR(r.kappa[5], 0.430, 5e-4);
    EXPECT_NEAR(r.z[5], 17.65183, 5e-6);
    const double published[] = {0.245, 0.245, 0.520, 0.471, 0.566};
    for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(r.kappa[j], published[j], 5e-4) << j;
}

std::vector<std::uint64_t> bits_of(const direct_results& r) {
    std::vector<std::uint64_t> bits;
    for (const std::vector<double>* v : {&r.proportion, &r.kappa, &r.se0, &r.z, &r.p}) {
        for (double x : *v) bits.push_back(std::bit_cast<std::uint64_t>(x));
    }
    for (double x : {r.mean_ratings, r.harmonic_ratings, r.sum_pq, r.po, r.pe}) {
        bits.push_back(std::bit_cast<std::uint64_t>(x));
    }
    return bits;
}

TEST(DirectKappa, TheOrderOfTheSubjectsChangesNoBit) {
    // Unequal numbers of ratings, so that every group of rows matters.
    std::vector<std::vector<std::int32_t>> rows = two_or_three;
    rows.insert(rows.end(), four_each.begin(), four_each.end());
    rows.push_back({0, 0, 1});
    rows.push_back({1, 0, 0});
    const direct_results first = compute_direct_kappa(fold_rows(rows, 3));
    ASSERT_EQ(first.status, kappa_status::defined);
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(rows.begin(), rows.end(), rng);
        EXPECT_EQ(bits_of(compute_direct_kappa(fold_rows(rows, 3))), bits_of(first)) << round;
        EXPECT_EQ(bits_of(compute_direct_kappa(fold(single(rows), 3))), bits_of(first)) << round;
    }
}

struct status_case {
    const char* name;
    std::vector<std::vector<std::int32_t>> rows;
    int k;
    kappa_status status;
};

const status_case status_cases[] = {
    {"one category holds every rating", {{2, 0}, {3, 0}}, 2, kappa_status::one_category},
    {"one category, some single ratings", {{0, 1, 0}, {0, 2, 0}}, 3, kappa_status::one_category},
    {"no subjects", {}, 2, kappa_status::one_category},
    {"one rating each", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 3, kappa_status::one_rating_each},
    {"a subject without ratings", {{2, 0}, {1, 1}, {0, 0}}, 2, kappa_status::undefined},
};

TEST(DirectKappa, Statuses) {
    for (const status_case& c : status_cases) {
        EXPECT_EQ(compute_direct_kappa(fold_rows(c.rows, c.k)).status, c.status) << c.name;
    }
}

TEST(DirectKappa, OtherStatisticsOfHugeMultiplicitiesStayExact) {
    // The intervals' kappas and the other coefficients over T^2 > 2^63.
    // Expected: the script, Krippendorff's alpha from the coincidences
    // (D_o = sum_u sum_c n_uc (m_u - n_uc) / (m_u - 1) / n, D_e = sum_c
    // n_c (n - n_c) / (n (n - 1))), AC1 and Brennan-Prediger from pa, the
    // mean over subjects of sum_k x (x - 1) / (r (r - 1)).
    const folded_rows f = fold(huge_table, 3);
    const direct_results direct = compute_direct_kappa(f);
    agreement_intervals out;
    kappa_intervals(f, std::span<const double>(direct.kappa), 95, out);
    other_coefficients(f, out);
    expect_relative(out[overall].value, 0.23224495406474002, 1e-12, "kappa");
    expect_relative(out.category[0].value, 0.48414795732904581, 1e-12, "kappa_1");
    expect_relative(out.category[1].value, -0.15840161648815843, 1e-12, "kappa_2");
    expect_relative(out[krippendorff_alpha].value, 0.24633714823062261, 1e-12, "alpha");
    expect_relative(out[gwet_ac1].value, 0.32802622971105705, 1e-12, "AC1");
    expect_relative(out[brennan_prediger].value, 0.3172302747557586, 1e-12, "Brennan-Prediger");
    EXPECT_EQ(out.ratings, 41197530818);
}

// The tables of tests/tools/integer_edges.py at the edges of the range:
// every count 2^e (e = 0 to 52; the table (1, 1), (2^e, 0), (0, 2^e)
// was wrong from 2^32 on), 2^31 + 1 to 2^52 subjects, ratings 15 x 2^e past
// 2^42, a crosstab of 2^53 subjects and 2^54 ratings. Each figure is the
// double nearest the exact fraction; `none` where the table has none.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

struct edge_case {
    const char* name;
    std::vector<std::pair<std::vector<std::int64_t>, std::int64_t>> rows;  // counts, subjects
    std::int64_t subjects, ratings, df;
    double po, pe, kappa, se0, z;
    std::vector<double> category_kappa, category_se0;
    double kappa_se;  // linearized, and the categories' below
    std::vector<double> category_se;
    double ac1, brennan_prediger, alpha, alpha_se;
};

const std::vector<edge_case> edge_cases = {
#include "stats/integer_edges.inc"
};

// Within a relative 1e-12 of `exact` (an exact 0 within 1e-15); none where
// `exact` is none.
void expect_exact(double actual, bool present, double exact, const std::string& what) {
    if (std::isnan(exact)) {
        EXPECT_FALSE(present) << what << ": " << actual << " where there is none";
        return;
    }
    ASSERT_TRUE(present) << what;
    EXPECT_NEAR(actual, exact, exact == 0 ? 1e-15 : 1e-12 * std::fabs(exact)) << what;
}

TEST(DirectKappa, EveryFigureAtTheEdgesOfTheRange) {
    for (const edge_case& c : edge_cases) {
        const std::string name = c.name;
        const int k = static_cast<int>(c.rows.at(0).first.size());
        row_gatherer g;
        for (const auto& [counts, times] : c.rows) {
            std::vector<rated_cell> cells;
            for (std::size_t j = 0; j < counts.size(); ++j) {
                if (counts[j] != 0) cells.push_back({static_cast<std::int32_t>(j), counts[j]});
            }
            gather_row(g, cells, times);
        }
        const folded_rows f = fold_gathered(std::move(g), k);
        ASSERT_EQ(f.subjects, c.subjects) << name;
        ASSERT_EQ(f.total, c.ratings) << name;
        const direct_results r = compute_direct_kappa(f);
        ASSERT_EQ(r.status, kappa_status::defined) << name;
        const std::size_t q = static_cast<std::size_t>(k);
        expect_exact(r.po, true, c.po, name + " Po");
        expect_exact(r.pe, true, c.pe, name + " Pe");
        expect_exact(r.kappa[q], true, c.kappa, name + " kappa");
        expect_exact(r.se0[q], true, c.se0, name + " s.e.0");
        // z = kappa / s.e.0 of the two rounded figures.
        EXPECT_NEAR(r.z[q], c.z, 3e-12 * std::fabs(c.z) + 1e-15) << name << " z";
        for (std::size_t j = 0; j < q; ++j) {
            expect_exact(r.kappa[j], true, c.category_kappa[j], name + " kappa_" + std::to_string(j + 1));
            expect_exact(r.se0[j], true, c.category_se0[j], name + " s.e.0_" + std::to_string(j + 1));
        }

        agreement_intervals out;
        kappa_intervals(f, std::span<const double>(r.kappa), 95, out);
        other_coefficients(f, out);
        EXPECT_EQ(out.df, c.df) << name;
        EXPECT_EQ(out[overall].df, c.df) << name;
        EXPECT_TRUE(std::isfinite(out.t) && out.t > 1.959 && out.t < 4.31) << name << " t " << out.t;
        expect_exact(out[overall].value, out[overall].has_value, c.kappa, name + " kappa (intervals)");
        expect_exact(out[overall].se, out[overall].has_se, c.kappa_se, name + " kappa's s.e.");
        for (std::size_t j = 0; j < q; ++j) {
            const std::string what = name + " kappa_" + std::to_string(j + 1) + "'s s.e.";
            expect_exact(out.category[j].se, out.category[j].has_se, c.category_se[j], what);
        }
        expect_exact(out[gwet_ac1].value, out[gwet_ac1].has_value, c.ac1, name + " AC1");
        expect_exact(out[brennan_prediger].value, out[brennan_prediger].has_value, c.brennan_prediger,
                     name + " Brennan-Prediger");
        expect_exact(out[krippendorff_alpha].value, out[krippendorff_alpha].has_value, c.alpha, name + " alpha");
        expect_exact(out[krippendorff_alpha].se, out[krippendorff_alpha].has_se, c.alpha_se, name + " alpha's s.e.");
    }
}

TEST(KappaIntervalsOverShownKappas, AsTheClassicValuesGive) {
    // With the classic floats as the shown kappas every figure is the same;
    // other shown kappas are kept beside the intervals, and an unused
    // category takes its value from them.
    const folded_rows f = fold(with_unused_category(two_or_three), 4);
    kappa_results classic;
    classic.kappa.assign(5, 0.0f);
    const float stored[] = {0.25f, 0.5f, 0.75f, 0.125f, 0.375f};
    for (std::size_t j = 0; j < 5; ++j) classic.kappa[j] = stored[j];
    const std::vector<double> same(stored, stored + 5);
    const std::vector<double> shown = {0.1, 0.2, 0.3, -0.4, 0.5};
    agreement_intervals a, b, c;
    kappa_intervals(f, classic, 90, a);
    kappa_intervals(f, std::span<const double>(same), 90, b);
    kappa_intervals(f, std::span<const double>(shown), 90, c);
    for (const agreement_intervals* x : {&b, &c}) {
        ASSERT_EQ(x->category.size(), 4u);
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(x->category[j].se, a.category[j].se) << j;
            EXPECT_EQ(x->category[j].lower, a.category[j].lower) << j;
            EXPECT_EQ(x->category[j].upper, a.category[j].upper) << j;
        }
        EXPECT_EQ((*x)[overall].value, a[overall].value);
        EXPECT_EQ((*x)[overall].se, a[overall].se);
    }
    EXPECT_EQ(b.category_classic, a.category_classic);
    EXPECT_EQ(b.overall_classic, a.overall_classic);
    EXPECT_EQ(b.category[3].value, 0.125);
    EXPECT_EQ(c.category_classic, (std::vector<double>{0.1, 0.2, 0.3, -0.4}));
    EXPECT_EQ(c.overall_classic, 0.5);
    EXPECT_EQ(c.category[3].value, -0.4);
    EXPECT_EQ(c.category[3].note, estimate_note::unused_category);
}

}  // namespace
