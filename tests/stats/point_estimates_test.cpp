// SPDX-License-Identifier: Apache-2.0
// The estimates from sums (stats/point_estimates.h) against the functions
// of the interval section run on the whole table (table_estimates): the
// same doubles for a table and for the same rows with other
// multiplicities, and within 1e-12 for a table without one subject of a
// row, on random tables and on degenerate ones.
#include "stats/point_estimates.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/bootstrap.h"
#include "stats/folded_rows.h"
#include "stats/rater_rows.h"
#include "support/jackknife_rows.h"
#include "support/table_estimates.h"

namespace {

// A table of subjects by rater: codes[s * raters + g] is 0 for no rating,
// c for category c (1-based); times[s] the subjects that have that line.
struct table {
    int categories = 0;
    int raters = 0;
    std::vector<std::int16_t> codes;
    std::vector<std::int64_t> times;
};

rater_rows raters_of(const table& t) { return rater_rows_of_codes(t.codes, t.times, t.raters, t.categories); }

folded_rows counts_of(const table& t) {
    std::vector<std::vector<std::int32_t>> rows;
    const std::size_t r = static_cast<std::size_t>(t.raters);
    for (std::size_t s = 0; s < t.times.size(); ++s) {
        std::vector<std::int32_t> counts(static_cast<std::size_t>(t.categories), 0);
        int ratings = 0;
        for (std::size_t g = 0; g < r; ++g) {
            const int code = t.codes[s * r + g];
            if (code != 0) ++counts[static_cast<std::size_t>(code - 1)], ++ratings;
        }
        if (ratings == 0) continue;
        for (std::int64_t k = 0; k < t.times[s]; ++k) rows.push_back(counts);
    }
    return fold_rows(rows, t.categories);
}

std::vector<std::int64_t> times_of(const folded_rows& f) {
    std::vector<std::int64_t> times;
    for (const folded_row& row : f.rows) times.push_back(row.times);
    return times;
}

std::vector<std::int64_t> times_of(const rater_rows& f) {
    std::vector<std::int64_t> times;
    for (const rater_row& row : f.rows) times.push_back(row.times);
    return times;
}

std::uint64_t bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string name_of(std::size_t e, std::size_t k) {
    return e < k ? "kappa of category " + std::to_string(e + 1) : std::string(estimate_list[e - k].line_name);
}

// How often each estimate was defined and undefined in the comparisons,
// so that a test shows it compared both.
struct tally {
    std::vector<int> defined = std::vector<int>(estimates_after_categories, 0);
    std::vector<int> undefined = std::vector<int>(estimates_after_categories, 0);
    void count(const std::vector<std::optional<double>>& values, std::size_t k) {
        for (std::size_t e = k; e < values.size(); ++e) ++(values[e] ? defined : undefined)[e - k];
    }
};

// The same doubles, or both undefined.
void expect_same(const std::vector<std::optional<double>>& got, const std::vector<std::optional<double>>& expected,
                 std::size_t k, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t e = 0; e < got.size(); ++e) {
        ASSERT_EQ(got[e].has_value(), expected[e].has_value()) << what << ", " << name_of(e, k);
        if (got[e]) {
            EXPECT_EQ(bits(*got[e]), bits(*expected[e]))
                << what << ", " << name_of(e, k) << ": " << *got[e] << " against " << *expected[e];
        }
    }
}

// The jackknife of every estimate of the table last summed, `k` categories.
leave_one_out_values jackknife_of_all(const point_estimates& sums, const std::vector<std::size_t>& count_row,
                                      std::size_t k) {
    leave_one_out_values out;
    sums.jackknife(count_row, std::vector<bool>(k + estimates_after_categories, true), out);
    return out;
}

// Within 1e-12 (relative beyond 1), or both undefined.
void expect_near(const std::vector<std::optional<double>>& got, const std::vector<std::optional<double>>& expected,
                 std::size_t k, const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t e = 0; e < got.size(); ++e) {
        ASSERT_EQ(got[e].has_value(), expected[e].has_value()) << what << ", " << name_of(e, k);
        if (got[e]) {
            EXPECT_NEAR(*got[e], *expected[e], 1e-12 * std::max(1.0, std::fabs(*expected[e])))
                << what << ", " << name_of(e, k);
        }
    }
}

// Compares, on table `t` with its raters (`by_raters`) or without:
// the sums of the table with table_estimates; the sums of the same rows
// with the multiplicities `other` (one per resampled row, 0 or more) with
// table_estimates of those rows; and each row without one of its subjects
// with table_estimates of the table with that subject taken out.
void compare(const table& t, bool by_raters, const std::vector<std::int64_t>& other, const std::string& what,
             tally& seen) {
    const folded_rows counts = counts_of(t);
    const rater_rows raters = raters_of(t);
    const rater_rows* r = by_raters ? &raters : nullptr;
    const std::size_t k = static_cast<std::size_t>(t.categories);
    const std::vector<std::int64_t> count_times = times_of(counts);
    const std::vector<std::int64_t> rater_times = times_of(raters);
    const std::vector<std::size_t> count_row = by_raters ? count_rows_of(counts, raters) : std::vector<std::size_t>();
    // The multiplicities of the rows of counts given those of the resampled rows.
    const auto counts_for = [&](const std::vector<std::int64_t>& resampled) {
        if (!by_raters) return resampled;
        std::vector<std::int64_t> c(counts.rows.size(), 0);
        for (std::size_t i = 0; i < resampled.size(); ++i) c[count_row[i]] += resampled[i];
        return c;
    };

    point_estimates sums(counts, r);
    std::vector<std::optional<double>> got;
    sums.sum_rows(count_times, rater_times);
    sums.values(got);
    const std::vector<std::optional<double>> whole = table_estimates(counts, r, 95);
    expect_same(got, whole, k, what + ", the table");
    seen.count(whole, k);

    const std::vector<std::int64_t> resampled = by_raters ? rater_times : count_times;
    // The jackknife of every estimate at once, stored sparsely.
    const leave_one_out_values jackknife = jackknife_of_all(sums, count_row, k);
    ASSERT_EQ(jackknife.times, resampled) << what;
    for (std::size_t i = 0; i < resampled.size(); ++i) {
        std::vector<std::int64_t> fewer = resampled;
        --fewer[i];
        const folded_rows less = with_times(counts, counts_for(fewer));
        const rater_rows less_raters = with_times(raters, fewer);
        const std::vector<std::optional<double>> expected = table_estimates(less, by_raters ? &less_raters : nullptr, 95);
        sums.values_without(by_raters ? count_row[i] : i, i, got);
        expect_near(got, expected, k, what + ", without a subject of row " + std::to_string(i));
        seen.count(expected, k);
        // The same doubles as values_without.
        std::vector<std::optional<double>> stored;
        for (std::size_t e = 0; e < k + estimates_after_categories; ++e) {
            stored.push_back(jackknife_value(jackknife, e, i).value);
        }
        expect_same(stored, got, k, what + ", the jackknife of row " + std::to_string(i));
    }

    // The sums of the table are kept by values_without.
    sums.values(got);
    expect_same(got, whole, k, what + ", the table after the jackknife");

    if (other.size() != resampled.size()) return;
    const folded_rows moved = with_times(counts, counts_for(other));
    const rater_rows moved_raters = with_times(raters, other);
    sums.sum_rows(counts_for(other), other);
    sums.values(got);
    const std::vector<std::optional<double>> expected = table_estimates(moved, by_raters ? &moved_raters : nullptr, 95);
    expect_same(got, expected, k, what + ", other multiplicities");
    seen.count(expected, k);
}

table random_table(std::mt19937_64& g) {
    table t;
    t.categories = std::uniform_int_distribution<int>(2, 5)(g);
    t.raters = std::uniform_int_distribution<int>(2, 6)(g);
    const int subjects = std::uniform_int_distribution<int>(1, 14)(g);
    // Some tables lean to one category, some have a rater who rates little.
    const double missing = std::uniform_real_distribution<double>(0.0, 0.5)(g);
    const int lean = std::uniform_int_distribution<int>(0, 2)(g);
    const int quiet = std::uniform_int_distribution<int>(-1, t.raters - 1)(g);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int s = 0; s < subjects; ++s) {
        int ratings = 0;
        for (int r = 0; r < t.raters; ++r) {
            const bool rates = u(g) >= (r == quiet ? 0.9 : missing);
            int code = 0;
            if (rates) {
                code = lean > 0 && u(g) < 0.6 ? 1 : std::uniform_int_distribution<int>(1, t.categories)(g);
                ++ratings;
            }
            t.codes.push_back(static_cast<std::int16_t>(code));
        }
        if (ratings == 0) t.codes.back() = 1;  // every subject has a rating
        t.times.push_back(u(g) < 0.3 ? std::uniform_int_distribution<int>(2, 4)(g) : 1);
    }
    return t;
}

TEST(PointEstimates, RandomTablesAsTheWholeFunctions) {
    std::mt19937_64 g(20250611u);
    tally seen;
    int tables = 0;
    for (int n = 0; n < 1500; ++n) {
        const table t = random_table(g);
        const bool by_raters = n % 3 != 0;
        const std::size_t rows = by_raters ? raters_of(t).rows.size() : counts_of(t).rows.size();
        std::vector<std::int64_t> other(rows);
        for (std::int64_t& times : other) times = std::uniform_int_distribution<int>(0, 3)(g);
        compare(t, by_raters, other, "table " + std::to_string(n) + (by_raters ? " by raters" : " by counts"), seen);
        if (testing::Test::HasFatalFailure()) return;
        ++tables;
    }
    ASSERT_EQ(tables, 1500);
    // Each estimate was compared both defined and undefined.
    for (std::size_t e = 0; e < estimates_after_categories; ++e) {
        EXPECT_GT(seen.defined[e], 100) << estimate_list[e].line_name;
        EXPECT_GT(seen.undefined[e], 10) << estimate_list[e].line_name;
    }
}

// Tables where an estimate is undefined, or its sums are 0 or degenerate.
struct degenerate_case {
    const char* name;
    int categories;
    int raters;
    std::vector<std::int16_t> codes;
    std::vector<std::int64_t> times;
};

const degenerate_case degenerate_cases[] = {
    {"unanimous", 3, 3, {1, 1, 1, 1, 1, 1, 2, 2, 2}, {1, 2, 1}},
    {"one category only", 2, 3, {1, 1, 1, 1, 1, 0}, {3, 1}},
    {"third category unused", 3, 2, {1, 2, 2, 2, 1, 1}, {1, 1, 2}},
    {"one subject", 3, 4, {1, 2, 2, 3}, {1}},
    {"one subject, unanimous", 2, 3, {2, 2, 2}, {1}},
    {"one subject many times", 3, 3, {1, 2, 2}, {5}},
    {"rater 3 never rates", 2, 3, {1, 2, 0, 2, 2, 0, 1, 1, 0}, {1, 1, 2}},
    {"two raters never together", 2, 2, {1, 0, 0, 2, 2, 0, 0, 1}, {1, 1, 1, 1}},
    {"two raters, one shared subject", 2, 2, {1, 2, 1, 0, 0, 2}, {1, 1, 1}},
    {"two raters agree in one category only", 2, 2, {1, 1, 2, 0}, {2, 1}},
    {"one pair in a subject, singles", 3, 3, {1, 2, 0, 3, 0, 0, 0, 1, 0}, {1, 2, 1}},
    {"every subject one rating", 3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 3}, {1, 2, 1}},
    {"one rater", 3, 1, {1, 2, 3, 1}, {1, 1, 2, 1}},
    {"disagreement in one subject only", 2, 3, {1, 1, 1, 1, 2, 1, 2, 2, 2}, {3, 1, 2}},
    {"26 raters", 2, 26,
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,
      2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1},
     {1, 2}},
};

TEST(PointEstimates, DegenerateTablesAsTheWholeFunctions) {
    tally seen;
    for (const degenerate_case& c : degenerate_cases) {
        const table t{c.categories, c.raters, c.codes, c.times};
        for (const bool by_raters : {false, true}) {
            const std::size_t rows = by_raters ? raters_of(t).rows.size() : counts_of(t).rows.size();
            // Another multiplicity: the first row twice as often, the last left out.
            std::vector<std::int64_t> other(rows, 1);
            other.front() = 2;
            if (rows > 1) other.back() = 0;
            compare(t, by_raters, other, std::string(c.name) + (by_raters ? " by raters" : " by counts"), seen);
        }
    }
    // The undefined values of these tables.
    for (std::size_t e = 0; e < estimates_after_categories; ++e) {
        EXPECT_GT(seen.undefined[e], 0) << estimate_list[e].line_name;
    }
}

// Those of the degenerate tables whose rules are met by the values
// themselves, written out: what is undefined where.
struct undefined_case {
    const char* name;
    std::size_t case_index;  // in degenerate_cases
    bool by_raters;
    std::vector<bool> defined;  // k category kappas, then the eight others
};

const undefined_case undefined_cases[] = {
    // categories: none is used by every rating, category 3 holds one
    {"unanimous", 0, true, {true, true, false, true, true, true, true, true, true, false, true}},
    // one category: no kappa, no chance disagreement; AC1, BP and the
    // agreement remain; no Conger's kappa with one category used
    {"one category only", 1, true, {false, false, false, true, true, false, true, false, false, false}},
    {"third category unused", 2, true, {true, true, false, true, true, true, true, true, true, true, false}},
    {"every subject one rating", 11, true, {false, false, false, false, false, false, false, false, false, false,
                                            false}},
    {"one rater", 12, true, {false, false, false, false, false, false, false, false, false, false, false}},
    // no subject with two ratings: nothing
    {"two raters never together", 7, true, {false, false, false, false, false, false, false, false, false, false}},
    // Cohen's chance agreement 1; alpha's too (its paired subjects use one category)
    {"two raters agree in one category only", 9, true, {true, true, true, true, true, false, true, true, false, false}},
    {"26 raters", 14, true, {true, true, true, true, true, true, true, true, false, false}},
    {"26 raters by counts", 14, false, {true, true, true, true, true, true, true, true, false, false}},
};

TEST(PointEstimates, UndefinedWhereTheRulesSay) {
    for (const undefined_case& c : undefined_cases) {
        const degenerate_case& d = degenerate_cases[c.case_index];
        const table t{d.categories, d.raters, d.codes, d.times};
        const folded_rows counts = counts_of(t);
        const rater_rows raters = raters_of(t);
        point_estimates sums(counts, c.by_raters ? &raters : nullptr);
        sums.sum_rows(times_of(counts), times_of(raters));
        std::vector<std::optional<double>> got;
        sums.values(got);
        ASSERT_EQ(got.size(), c.defined.size()) << c.name;
        for (std::size_t e = 0; e < got.size(); ++e) {
            EXPECT_EQ(got[e].has_value(), c.defined[e]) << c.name << ", " << name_of(e, static_cast<std::size_t>(d.categories));
        }
    }
}

// A resampled table may hold more ratings than 64 bits do: the table of
// 2^53 ratings whose subject of 2^53 - 2100 ratings is drawn 1051 times
// holds about 2^63.04. Drawn 511 times (about 2^62) every value is that of
// the whole functions; past 2^63 there is none.
TEST(PointEstimates, AResampleOfMoreRatingsThan64BitsHoldHasNoValues) {
    row_gatherer g;
    std::vector<rated_cell> big = {{0, std::int64_t{1} << 52}, {1, (std::int64_t{1} << 52) - 2100}};
    std::vector<rated_cell> pair = {{0, 1}, {1, 1}};
    gather_row(g, big, 1);
    gather_row(g, pair, 1050);
    const folded_rows counts = fold_gathered(std::move(g), 2);
    ASSERT_EQ(counts.total, std::int64_t{1} << 53);
    ASSERT_EQ(counts.rows.back().ratings, (std::int64_t{1} << 53) - 2100);  // fewer ratings first
    point_estimates sums(counts, nullptr);
    std::vector<std::optional<double>> got;
    const std::vector<std::int64_t> near = {1051 - 511, 511};
    sums.sum_rows(near, {});
    sums.values(got);
    const std::vector<std::optional<double>> expected = table_estimates(with_times(counts, near), nullptr, 95);
    ASSERT_TRUE(expected[2].has_value());  // the overall kappa
    expect_same(got, expected, 2, "511 times");
    sums.sum_rows(std::vector<std::int64_t>{0, 1051}, {});
    sums.values(got);
    for (std::size_t e = 0; e < got.size(); ++e) EXPECT_FALSE(got[e].has_value()) << name_of(e, 2);
}

// An estimate kept alone has the jackknife values it has among all of them
// (each forms from sums that others may share, or from the others), and
// those not kept are not stored.
TEST(PointEstimates, JackknifeOfOneEstimateAsAmongAll) {
    std::mt19937_64 g(4242u);
    int compared = 0;
    for (int n = 0; n < 60; ++n) {
        const table t = random_table(g);
        const bool by_raters = n % 2 == 0;
        const folded_rows counts = counts_of(t);
        const rater_rows raters = raters_of(t);
        const std::size_t k = static_cast<std::size_t>(t.categories);
        const std::vector<std::size_t> count_row =
            by_raters ? count_rows_of(counts, raters) : std::vector<std::size_t>();
        point_estimates sums(counts, by_raters ? &raters : nullptr);
        sums.sum_rows(times_of(counts), times_of(raters));
        const leave_one_out_values all = jackknife_of_all(sums, count_row, k);
        for (std::size_t e = 0; e < estimates_after_categories; ++e) {
            std::vector<bool> kept(k + estimates_after_categories, false);
            kept[k + e] = true;
            leave_one_out_values alone;
            sums.jackknife(count_row, kept, alone);
            const std::string what = "table " + std::to_string(n) + ", " + name_of(k + e, k);
            ASSERT_EQ(alone.after[e].size(), all.after[e].size()) << what;
            for (std::size_t i = 0; i < all.after[e].size(); ++i) {
                EXPECT_EQ(bits(alone.after[e][i]), bits(all.after[e][i])) << what << ", row " << i;
                if (!std::isnan(all.after[e][i])) ++compared;
            }
            for (std::size_t other = 0; other < estimates_after_categories; ++other) {
                if (other != e) {
                    EXPECT_TRUE(alone.after[other].empty()) << what << ", " << name_of(k + other, k);
                }
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

// The leave-one-out values of tables of many distinct rows, by counts
// and by raters, against the whole functions.
TEST(PointEstimates, LeaveOneOutOfManyRows) {
    std::mt19937_64 g(77u);
    tally seen;
    for (int n = 0; n < 6; ++n) {
        table t;
        t.categories = 2 + n % 4;
        t.raters = 3 + n;
        std::uniform_int_distribution<int> code(0, t.categories);
        for (int s = 0; s < 150; ++s) {
            for (int r = 0; r < t.raters; ++r) t.codes.push_back(static_cast<std::int16_t>(code(g)));
            t.codes.back() = static_cast<std::int16_t>(1 + s % t.categories);
            t.times.push_back(1 + s % 3);
        }
        compare(t, n % 2 == 0, {}, "large table " + std::to_string(n), seen);
    }
    EXPECT_GT(seen.defined[static_cast<std::size_t>(bootstrap_estimate::conger)], 300);
}

// Many categories, each row rating a few: the jackknife forms most of a
// row's sums over the categories from the terms the rows share (by counts,
// by two raters and by four raters of whom some rate little).
TEST(PointEstimates, LeaveOneOutOverManyCategories) {
    std::mt19937_64 g(4242u);
    tally seen;
    for (int n = 0; n < 6; ++n) {
        table t;
        t.categories = 30 + 7 * n;
        t.raters = n % 3 == 0 ? 2 : 4;
        std::uniform_int_distribution<int> code(1, t.categories);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int s = 0; s < 80; ++s) {
            for (int r = 0; r < t.raters; ++r) {
                const bool rates = u(g) >= (r == 3 ? 0.7 : 0.15);
                t.codes.push_back(static_cast<std::int16_t>(rates ? code(g) : 0));
            }
            if (s % 5 == 0) t.codes.back() = t.codes[t.codes.size() - 2] != 0 ? t.codes[t.codes.size() - 2] : 1;
            if (t.codes.back() == 0) t.codes.back() = static_cast<std::int16_t>(1 + s % 3);
            t.times.push_back(s % 4 == 0 ? 2 : 1);
        }
        compare(t, n % 2 == 1 || n == 0, {}, "many categories " + std::to_string(n), seen);
        if (testing::Test::HasFatalFailure()) return;
    }
    for (std::size_t e = 0; e < estimates_after_categories; ++e) {
        EXPECT_GT(seen.defined[e], 100) << estimate_list[e].line_name;
    }
}

// Past many_category_rows the jackknife sums AC1's, Fleiss' and Conger's
// terms over the categories between a row's own categories as differences
// of their running sums: within 1e-12 of values_without's (the terms one by
// one), by counts and by three raters, over subjects of two and three
// ratings.
TEST(PointEstimates, JackknifeOverManyCategoriesTimesRows) {
    std::mt19937_64 g(2718u);
    table t;
    t.categories = 300;
    t.raters = 3;
    std::uniform_int_distribution<int> code(1, t.categories);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int s = 0; s < 4000; ++s) {
        const auto first = static_cast<std::int16_t>(code(g));
        t.codes.push_back(first);
        t.codes.push_back(u(g) < 0.5 ? first : static_cast<std::int16_t>(code(g)));
        t.codes.push_back(s % 9 == 0 ? 0 : static_cast<std::int16_t>(code(g)));
        t.times.push_back(1 + s % 2);
    }
    const folded_rows counts = counts_of(t);
    const rater_rows raters = raters_of(t);
    const std::size_t k = static_cast<std::size_t>(t.categories);
    for (const bool by_raters : {false, true}) {
        const std::string what = by_raters ? "by raters" : "by counts";
        const std::size_t rows = by_raters ? raters.rows.size() : counts.rows.size();
        ASSERT_GT(k * rows, many_category_rows) << what;
        const std::vector<std::size_t> count_row =
            by_raters ? count_rows_of(counts, raters) : std::vector<std::size_t>();
        point_estimates sums(counts, by_raters ? &raters : nullptr);
        sums.sum_rows(times_of(counts), times_of(raters));
        const leave_one_out_values jackknife = jackknife_of_all(sums, count_row, k);
        tally seen;
        std::vector<std::optional<double>> expected;
        for (std::size_t i = 0; i < rows; i += 7) {
            sums.values_without(by_raters ? count_row[i] : i, i, expected);
            std::vector<std::optional<double>> got;
            for (std::size_t e = 0; e < k + estimates_after_categories; ++e) {
                got.push_back(jackknife_value(jackknife, e, i).value);
            }
            expect_near(got, expected, k, what + ", row " + std::to_string(i));
            if (testing::Test::HasFailure()) return;
            seen.count(expected, k);
        }
        for (const bootstrap_estimate e : {bootstrap_estimate::gwet_ac1, bootstrap_estimate::fleiss_subject_weighted}) {
            EXPECT_GT(seen.defined[listed_place(e)], 500) << what << ", " << estimate_list[listed_place(e)].line_name;
        }
        if (by_raters) {
            EXPECT_GT(seen.defined[static_cast<std::size_t>(bootstrap_estimate::conger)], 500) << what;
        }
    }
}

}  // namespace
