// SPDX-License-Identifier: Apache-2.0
// Cohen's and Conger's kappa of identified raters and each rater's line,
// against figures computed outside the program:
//   - statsmodels 0.13.5, cohens_kappa, on the table of cohen70.csv
//     (rows rater 1, columns rater 2):
//         import numpy as np
//         from statsmodels.stats.inter_rater import cohens_kappa
//         t = np.array([[20, 5, 3], [4, 15, 6], [2, 3, 12]]); n = t.sum()
//         r = cohens_kappa(t); print(r.kappa, r.std_kappa * np.sqrt(n / (n - 1)))
//     gave 0.5030864197530863 and 0.08479806072568388;
//   - tests/tools/independent_raters.py (irrCAC's conger.kappa.raw
//     transcribed, exact rationals) on the tables of tests/stats/raters;
//   - irrCAC's documented output of conger.kappa.raw(cac.raw4raters), the
//     table of kripp12.csv: pa 0.8181818, pe 0.2334252, kappa 0.76282,
//     s.e. 0.14917, interval (0.435, 1);
//   - hand computation, shown where it is used.
#include "stats/rater_agreement.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/interval_record.h"
#include "stats/rater_rows.h"

namespace {

using enum bootstrap_estimate;  // the estimates of the list by name

// A table of tests/stats/raters: one subject a line, one field per rater,
// the category's number or nothing.
struct code_table {
    int raters = 0;
    std::vector<std::int16_t> codes;
    std::vector<std::int64_t> times;
};

code_table read_table(const std::string& name) {
    std::ifstream in(std::string(AGREON_SOURCE_DIR) + "/tests/stats/raters/" + name);
    EXPECT_TRUE(in) << name;
    code_table t;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::int16_t> row;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) row.push_back(field.empty() ? 0 : static_cast<std::int16_t>(std::stoi(field)));
        if (!line.empty() && line.back() == ',') row.push_back(0);
        if (t.raters == 0) t.raters = static_cast<int>(row.size());
        EXPECT_EQ(static_cast<int>(row.size()), t.raters) << name << ": " << line;
        t.codes.insert(t.codes.end(), row.begin(), row.end());
        t.times.push_back(1);
    }
    return t;
}

rater_rows rows_of(const code_table& t, int categories) {
    return rater_rows_of_codes(t.codes, t.times, t.raters, categories);
}

agreement_intervals kappas_of(const rater_rows& rows) {
    agreement_intervals out;
    out.level = 95;
    rater_kappas(rows, out);
    return out;
}

constexpr double close = 1e-9;

// Cohen's kappa equals statsmodels' with its large-sample s.e. widened by
// sqrt(n / (n - 1)); the interval uses t on n - 1 degrees of freedom.
TEST(RaterKappas, CohenAsStatsmodels) {
    const agreement_intervals out = kappas_of(rows_of(read_table("cohen70.csv"), 3));
    EXPECT_EQ(out.raters, 2);
    ASSERT_TRUE(out[cohen].has_value);
    ASSERT_TRUE(out[cohen].has_se);
    EXPECT_NEAR(out[cohen].value, 0.5030864197530863, close);
    EXPECT_NEAR(out[cohen].se, 0.08479806072568388, close);
    EXPECT_EQ(out[cohen].df, 69);
    const double t = interval_factor(69, 95);
    EXPECT_NEAR(out[cohen].lower, out[cohen].value - t * out[cohen].se, 1e-12);
    EXPECT_NEAR(out[cohen].upper, out[cohen].value + t * out[cohen].se, 1e-12);
    EXPECT_FALSE(out[conger].has_value);
    EXPECT_EQ(out[conger].note, estimate_note::two_raters_only);
}

// With gaps Cohen's kappa runs over the 13 subjects both rated (the
// independent script: 10/23 and its delta-method s.e.).
TEST(RaterKappas, CohenOverTheSharedSubjects) {
    const agreement_intervals out = kappas_of(rows_of(read_table("cohen_gaps.csv"), 3));
    ASSERT_TRUE(out[cohen].has_se);
    EXPECT_NEAR(out[cohen].value, 10.0 / 23.0, close);
    EXPECT_NEAR(out[cohen].se, 0.18228375791189796, close);
    EXPECT_EQ(out[cohen].df, 12);
}

struct conger_case {
    const char* table;
    int categories;  // as declared, unused ones included
    double pa_free_kappa;
    double se;
    int df;
};

// (a) hand3.csv, 5 subjects of 3 raters, complete. pa_i is 1 for the two
// unanimous subjects and 2 / 6 for the three split 2-1: pa = 3/5. The
// raters' shares of category 1: 3/5, 2/5, 2/5 (of 2: 2/5, 3/5, 3/5), so
// P_1 = 7/5, P_2 = 8/5, sum_g p_g1^2 = 17/25, sum_g p_g2^2 = 22/25 and
// pe = ((49 - 17) + (64 - 22)) / 25 / 6 = 37/75;
// kappa = (3/5 - 37/75) / (1 - 37/75) = 8/38 = 4/19.
// (b) kripp12.csv: missing ratings, one subject with one rating (its s.e.
// from the script; irrCAC documents 0.76282 and 0.14917).
// (c) gaps5.csv: 5 raters, the fourth without any rating, category 3 of 4
// unused, three subjects with one rating.
const conger_case conger_cases[] = {
    {"hand3.csv", 2, 4.0 / 19.0, 0.3178059253624312, 4},
    {"kripp12.csv", 5, 0.7628174413033062, 0.14916815248017373, 11},
    {"gaps5.csv", 4, 0.545620403441134, 0.12434191141279187, 22},
};

TEST(RaterKappas, CongerAsIrrCAC) {
    for (const conger_case& c : conger_cases) {
        const rater_rows rows = rows_of(read_table(c.table), c.categories);
        const agreement_intervals out = kappas_of(rows);
        EXPECT_EQ(out.raters, rows.n_raters) << c.table;
        ASSERT_TRUE(out[conger].has_se) << c.table;
        EXPECT_NEAR(out[conger].value, c.pa_free_kappa, close) << c.table;
        EXPECT_NEAR(out[conger].se, c.se, close) << c.table;
        EXPECT_EQ(out[conger].df, c.df) << c.table;
        EXPECT_FALSE(out[cohen].has_value) << c.table;
        EXPECT_EQ(out[cohen].note, estimate_note::not_two_raters) << c.table;
    }
}

TEST(RaterKappas, CongerAsPublishedForKrippendorffsUnits) {
    const agreement_intervals out = kappas_of(rows_of(read_table("kripp12.csv"), 5));
    EXPECT_NEAR(out[conger].value, 0.76282, 5e-6);
    EXPECT_NEAR(out[conger].se, 0.14917, 5e-6);
    EXPECT_NEAR(out[conger].lower, 0.435, 5e-4);
    EXPECT_EQ(out[conger].upper, 1.0);
}

// Tables where a coefficient has no value or no standard error.
struct edge_case {
    const char* name;
    int raters;
    int categories;
    std::vector<std::int16_t> codes;  // one subject each
    bool cohen_value;
    bool cohen_se;
    estimate_note cohen_note;
    bool conger_value;
    bool conger_se;
    estimate_note conger_note;
};

const edge_case edge_cases[] = {
    // One subject both rated, in different categories: pe = 0, kappa 0.
    {"two raters, one shared subject", 2, 2, {1, 2, 1, 0, 0, 2}, true, false, estimate_note::too_few_shared, false,
     false, estimate_note::two_raters_only},
    {"two raters, none shared", 2, 2, {1, 0, 0, 2, 2, 0}, false, false, estimate_note::too_few_shared, false, false,
     estimate_note::two_raters_only},
    {"two raters, one category", 2, 3, {1, 1, 1, 1, 1, 0}, false, false, estimate_note::no_chance_disagreement, false,
     false, estimate_note::two_raters_only},
    {"three raters, one category", 3, 2, {2, 2, 2, 2, 0, 2}, false, false, estimate_note::not_two_raters, false, false,
     estimate_note::no_chance_disagreement},
    // One subject with two ratings or more: a value, no standard error.
    {"three raters, one paired subject", 3, 2, {1, 2, 1, 2, 0, 0, 0, 0, 1}, false, false,
     estimate_note::not_two_raters, true, false, estimate_note::too_few_subjects},
    {"three raters, no paired subject", 3, 2, {1, 0, 0, 0, 2, 0}, false, false, estimate_note::not_two_raters, false,
     false, estimate_note::too_few_subjects},
};

TEST(RaterKappas, EdgeCases) {
    for (const edge_case& c : edge_cases) {
        const std::vector<std::int64_t> times(c.codes.size() / static_cast<std::size_t>(c.raters), 1);
        const agreement_intervals out = kappas_of(rater_rows_of_codes(c.codes, times, c.raters, c.categories));
        EXPECT_EQ(out[cohen].has_value, c.cohen_value) << c.name;
        EXPECT_EQ(out[cohen].has_se, c.cohen_se) << c.name;
        EXPECT_EQ(out[cohen].note, c.cohen_note) << c.name;
        EXPECT_EQ(out[conger].has_value, c.conger_value) << c.name;
        EXPECT_EQ(out[conger].has_se, c.conger_se) << c.name;
        EXPECT_EQ(out[conger].note, c.conger_note) << c.name;
    }
}

TEST(RaterKappas, TooManyRatersAndRatersNotKnown) {
    std::vector<std::int16_t> codes(26 * 4);
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::int16_t>(1 + (i * 7 / 5) % 2);
    const std::vector<std::int64_t> times(4, 1);
    const agreement_intervals many = kappas_of(rater_rows_of_codes(codes, times, 26, 2));
    EXPECT_EQ(many.raters, 26);
    EXPECT_FALSE(many[cohen].has_value);
    EXPECT_FALSE(many[conger].has_value);
    EXPECT_EQ(many[cohen].note, estimate_note::too_many_raters);
    EXPECT_EQ(many[conger].note, estimate_note::too_many_raters);

    agreement_intervals unknown;
    unknown.raters = 3;
    unknown[conger].has_value = true;
    raters_not_identified(unknown);
    EXPECT_EQ(unknown.raters, 0);
    EXPECT_FALSE(unknown[conger].has_value);
    EXPECT_EQ(unknown[cohen].note, estimate_note::raters_not_identified);
    EXPECT_EQ(unknown[conger].note, estimate_note::raters_not_identified);
}

// The pooled kappa from its definition on dense counts, in the plain way:
// kappa = 1 - sum_i D_i / ((T - N)(1 - sum_k p_k^2)). `left_out` rater's
// ratings are not counted. Nothing when undefined.
std::optional<double> dense_pooled_kappa(const code_table& t, int categories, int left_out) {
    const std::size_t r = static_cast<std::size_t>(t.raters);
    std::vector<double> totals(static_cast<std::size_t>(categories) + 1, 0.0);
    double subjects = 0;
    double ratings = 0;
    double disagreement = 0;
    for (std::size_t i = 0; i < t.times.size(); ++i) {
        std::vector<double> counts(static_cast<std::size_t>(categories) + 1, 0.0);
        double n = 0;
        for (std::size_t g = 0; g < r; ++g) {
            const int code = t.codes[i * r + g];
            if (code == 0 || static_cast<int>(g) == left_out) continue;
            counts[static_cast<std::size_t>(code)] += 1;
            n += 1;
        }
        if (n == 0) continue;
        double squares = 0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            squares += counts[k] * counts[k];
            totals[k] += counts[k] * static_cast<double>(t.times[i]);
        }
        const double w = static_cast<double>(t.times[i]);
        subjects += w;
        ratings += w * n;
        disagreement += w * (n * n - squares) / n;
    }
    double chance = 0;
    for (double tk : totals) chance += (tk / ratings) * (tk / ratings);
    if (subjects == 0 || ratings <= subjects || chance >= 1) return std::nullopt;
    return 1 - disagreement / ((ratings - subjects) * (1 - chance));
}

// Each rater's figures against the script (pairs, agreeing, the kappa of
// the table without the rater) and against the pooled kappa recomputed
// from the dense counts without the rater.
struct rater_line {
    std::int64_t pairs;
    std::int64_t agreeing;
    std::optional<double> without;
};

struct per_rater_case {
    const char* table;
    int categories;
    double pooled;
    std::vector<rater_line> lines;
};

const per_rater_case per_rater_cases[] = {
    {"hand3.csv", 2, 0.19642857142857142, {{10, 6, 0.16666666666666666}, {10, 7, -0.2}, {10, 5, 0.6}}},
    {"kripp12.csv", 5, 0.72743487190574,
     {{26, 21, 0.694458653026428}, {28, 23, 0.6766642633982216}, {27, 18, 0.8606811145510835},
      {29, 24, 0.6517412935323383}}},
    {"gaps5.csv", 4, 0.5284840244731476,
     {{34, 24, 0.5528968590831919}, {43, 33, 0.3827128753599342}, {35, 22, 0.5845625}, {0, 0, 0.5284840244731476},
      {40, 27, 0.5576530612244898}}},
    // Two raters: one rating of each subject is left, no kappa.
    {"cohen70.csv", 3, 0.5021645021645021, {{70, 47, std::nullopt}, {70, 47, std::nullopt}}},
    {"cohen_gaps.csv", 3, 0.4092937778944605, {{13, 8, std::nullopt}, {13, 8, std::nullopt}}},
};

TEST(PerRater, AsTheScriptAndTheDenseCounts) {
    for (const per_rater_case& c : per_rater_cases) {
        const code_table t = read_table(c.table);
        const per_rater_results res = per_rater(rows_of(t, c.categories), false);
        ASSERT_TRUE(res.has_pooled_kappa) << c.table;
        EXPECT_NEAR(res.pooled_kappa, c.pooled, close) << c.table;
        EXPECT_FALSE(res.has_pairs);
        ASSERT_EQ(res.raters.size(), c.lines.size()) << c.table;
        for (std::size_t g = 0; g < c.lines.size(); ++g) {
            const rater_summary& s = res.raters[g];
            const rater_line& want = c.lines[g];
            EXPECT_EQ(s.pairs, want.pairs) << c.table << " rater " << g;
            EXPECT_EQ(s.agreeing, want.agreeing) << c.table << " rater " << g;
            EXPECT_EQ(s.has_agreement, want.pairs > 0) << c.table << " rater " << g;
            if (want.pairs > 0) {
                EXPECT_NEAR(s.agreement, static_cast<double>(want.agreeing) / static_cast<double>(want.pairs), 1e-15);
            }
            ASSERT_EQ(s.has_kappa_without, want.without.has_value()) << c.table << " rater " << g;
            const std::optional<double> dense = dense_pooled_kappa(t, c.categories, static_cast<int>(g));
            ASSERT_EQ(dense.has_value(), want.without.has_value()) << c.table << " rater " << g;
            if (!want.without) continue;
            EXPECT_NEAR(s.kappa_without, *want.without, close) << c.table << " rater " << g;
            EXPECT_NEAR(s.kappa_without, *dense, close) << c.table << " rater " << g;
            EXPECT_NEAR(s.change, *want.without - c.pooled, close) << c.table << " rater " << g;
        }
    }
}

// hand3.csv: t_1 = 7, t_2 = 8 of T = 15, pe = 113/225; rater 0 agrees in
// 6 of 10 pairs: (6/10 - 113/225) / (1 - 113/225) = 22/112 = 11/56. Its
// ratings: 3 in category 1, 2 in category 2, 5 subjects.
TEST(PerRater, CorrectedAgreementAndCounts) {
    const per_rater_results res = per_rater(rows_of(read_table("hand3.csv"), 2), false);
    const rater_summary& s = res.raters[0];
    EXPECT_EQ(s.subjects, 5);
    EXPECT_EQ(s.category_ratings, (std::vector<std::int64_t>{3, 2}));
    ASSERT_TRUE(s.has_corrected);
    EXPECT_NEAR(s.corrected, 11.0 / 56.0, 1e-15);
}

// A rater without ratings: no subject, no agreement, and the table
// without it is the table.
TEST(PerRater, RaterWithoutRatings) {
    const per_rater_results res = per_rater(rows_of(read_table("gaps5.csv"), 4), true);
    const rater_summary& s = res.raters[3];
    EXPECT_EQ(s.subjects, 0);
    EXPECT_EQ(s.category_ratings, (std::vector<std::int64_t>(4, 0)));
    EXPECT_FALSE(s.has_agreement);
    EXPECT_FALSE(s.has_corrected);
    ASSERT_TRUE(s.has_kappa_without);
    EXPECT_EQ(s.kappa_without, res.pooled_kappa);
    EXPECT_EQ(s.change, 0.0);
    ASSERT_TRUE(res.has_pairs);
    for (int h = 0; h < 5; ++h) {
        if (h == 3) continue;
        EXPECT_EQ(pair_of(res, 3, h).shared, 0);
        EXPECT_FALSE(pair_of(res, 3, h).has_value);
    }
}

// Removing the only rater who disagrees leaves no disagreement at all:
// the kappa without it is exactly 1, not a rounding away from it. The
// other raters agree on every subject they rate (two or three of them, so
// that D_i is 4/3 or 3/2 before), the last rater never agrees.
TEST(PerRater, WithoutTheOnlyDisagreeingRater) {
    std::mt19937_64 rng(77);
    for (int round = 0; round < 20; ++round) {
        const int raters = 4 + static_cast<int>(rng() % 3);
        const int last = raters - 1;
        std::vector<std::int16_t> codes;
        std::vector<std::int64_t> times;
        for (int i = 0; i < 30; ++i) {
            const int truth = 1 + static_cast<int>(rng() % 3);
            int given = 0;
            for (int g = 0; g < last; ++g) {
                const bool rates = rng() % 3 != 0 || (g == last - 1 && given < 2);
                codes.push_back(static_cast<std::int16_t>(rates ? truth : 0));
                given += rates ? 1 : 0;
            }
            codes.push_back(static_cast<std::int16_t>(1 + truth % 3));
            times.push_back(1 + static_cast<std::int64_t>(rng() % 13));
        }
        const per_rater_results res = per_rater(rater_rows_of_codes(codes, times, raters, 3), false);
        ASSERT_TRUE(res.raters[static_cast<std::size_t>(last)].has_kappa_without) << "round " << round;
        EXPECT_EQ(res.raters[static_cast<std::size_t>(last)].kappa_without, 1.0) << "round " << round;
    }
}

// The pairs of gaps5.csv as the script gives them; a pair needs two
// shared subjects, and a two-rater table's pair is its Cohen's kappa.
TEST(PerRater, PairsAreCohensKappas) {
    struct pair_line {
        int g;
        int h;
        std::int64_t shared;
        double kappa;
    };
    const pair_line lines[] = {
        {1, 0, 13, 0.61}, {2, 0, 9, 0.49056603773584906}, {2, 1, 14, 0.5789473684210527},
        {4, 0, 12, 0.4482758620689655}, {4, 1, 16, 0.7018633540372671}, {4, 2, 12, 0.22580645161290322},
    };
    const per_rater_results res = per_rater(rows_of(read_table("gaps5.csv"), 4), true);
    ASSERT_TRUE(res.has_pairs);
    ASSERT_EQ(res.pairs.size(), 10u);
    for (const pair_line& p : lines) {
        const pair_kappa& k = pair_of(res, p.g, p.h);
        EXPECT_EQ(k.shared, p.shared) << p.g << "," << p.h;
        ASSERT_TRUE(k.has_value) << p.g << "," << p.h;
        EXPECT_NEAR(k.value, p.kappa, close) << p.g << "," << p.h;
        EXPECT_EQ(&pair_of(res, p.h, p.g), &k);
    }

    for (const char* table : {"cohen70.csv", "cohen_gaps.csv"}) {
        const rater_rows rows = rows_of(read_table(table), 3);
        const per_rater_results two = per_rater(rows, true);
        const agreement_intervals out = kappas_of(rows);
        ASSERT_TRUE(two.pairs[0].has_value) << table;
        EXPECT_EQ(two.pairs[0].value, out[cohen].value) << table;
    }

    // One shared subject (rater 0 and 2): no value; none with more than 25 raters.
    const std::vector<std::int16_t> codes = {1, 2, 1, 1, 2, 0, 2, 2, 0};
    const std::vector<std::int64_t> times(3, 1);
    const per_rater_results few = per_rater(rater_rows_of_codes(codes, times, 3, 2), true);
    EXPECT_EQ(pair_of(few, 2, 0).shared, 1);
    EXPECT_FALSE(pair_of(few, 2, 0).has_value);
    EXPECT_EQ(pair_of(few, 1, 0).shared, 3);
    EXPECT_TRUE(pair_of(few, 1, 0).has_value);
    std::vector<std::int16_t> wide(26 * 2, 1);
    wide[1] = 2;
    const per_rater_results many = per_rater(rater_rows_of_codes(wide, std::vector<std::int64_t>(2, 1), 26, 2), true);
    EXPECT_FALSE(many.has_pairs);
    EXPECT_TRUE(many.pairs.empty());
}

// Many categories keep each pair's counts by category rather than its whole
// table (which would pass 2^22 cells): the same pairs' kappas as the
// published ones above, with the four categories spread over 2000 of which
// the rest are unused (unused categories change no Cohen's kappa).
TEST(PerRater, PairsOverManyCategoriesAsOverFew) {
    code_table spread = read_table("gaps5.csv");
    for (std::int16_t& code : spread.codes) {
        if (code > 0) code = static_cast<std::int16_t>(code * 499);
    }
    const per_rater_results few = per_rater(rows_of(read_table("gaps5.csv"), 4), true);
    const per_rater_results many = per_rater(rows_of(spread, 2000), true);
    ASSERT_TRUE(many.has_pairs);
    ASSERT_EQ(many.pairs.size(), few.pairs.size());
    for (std::size_t p = 0; p < few.pairs.size(); ++p) {
        EXPECT_EQ(many.pairs[p].shared, few.pairs[p].shared) << p;
        ASSERT_EQ(many.pairs[p].has_value, few.pairs[p].has_value) << p;
        if (few.pairs[p].has_value) {
            EXPECT_NEAR(many.pairs[p].value, few.pairs[p].value, 1e-15) << p;
        }
    }
    EXPECT_NEAR(pair_of(many, 4, 1).value, 0.7018633540372671, close);
}

// Random tables with repeated subjects: every rater's kappa without it is
// the pooled kappa of the dense counts without its ratings.
TEST(PerRater, KappaWithoutAsRecomputedOnRandomTables) {
    std::mt19937_64 rng(5150);
    for (int round = 0; round < 40; ++round) {
        const int raters = 3 + static_cast<int>(rng() % 6);
        const int categories = 2 + static_cast<int>(rng() % 4);
        const int subjects = 5 + static_cast<int>(rng() % 60);
        code_table t;
        t.raters = raters;
        for (int i = 0; i < subjects; ++i) {
            const int truth = 1 + static_cast<int>(rng() % static_cast<unsigned>(categories));
            for (int g = 0; g < raters; ++g) {
                const unsigned u = static_cast<unsigned>(rng() % 10);
                t.codes.push_back(static_cast<std::int16_t>(u < 3 ? 0 : u < 8 ? truth : 1 + static_cast<int>(rng() % static_cast<unsigned>(categories))));
            }
            t.times.push_back(1 + static_cast<std::int64_t>(rng() % 4));
        }
        const per_rater_results res = per_rater(rows_of(t, categories), false);
        const std::optional<double> whole = dense_pooled_kappa(t, categories, -1);
        ASSERT_EQ(res.has_pooled_kappa, whole.has_value()) << "round " << round;
        if (whole) {
            EXPECT_NEAR(res.pooled_kappa, *whole, 1e-12) << "round " << round;
        }
        for (int g = 0; g < raters; ++g) {
            const std::optional<double> dense = dense_pooled_kappa(t, categories, g);
            const rater_summary& s = res.raters[static_cast<std::size_t>(g)];
            ASSERT_EQ(s.has_kappa_without, dense.has_value()) << "round " << round << " rater " << g;
            if (dense) {
                EXPECT_NEAR(s.kappa_without, *dense, 1e-12) << "round " << round << " rater " << g;
            }
        }
    }
}

}  // namespace
