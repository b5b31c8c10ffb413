// SPDX-License-Identifier: Apache-2.0
// Rows of identified raters fold into the same distinct rows, in the same
// order, whatever the order in which the subjects came and whatever the
// numbers the raters and categories had while gathering.
#include "stats/rater_rows.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A subject's ratings as (rater, category) pairs, final numbers.
using pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The fold written the plain way: each row sorted by rater, keyed by its
// number of ratings and then its pairs, which std::map orders as the
// canonical order is defined.
std::map<std::pair<std::size_t, pairs>, std::int64_t> naive_fold(const std::vector<std::pair<pairs, std::int64_t>>& subjects) {
    std::map<std::pair<std::size_t, pairs>, std::int64_t> folded;
    for (const auto& [row, times] : subjects) {
        if (row.empty()) continue;
        pairs sorted = row;
        std::sort(sorted.begin(), sorted.end());
        folded[{sorted.size(), sorted}] += times;
    }
    return folded;
}

void expect_as_naive(const rater_rows& f, const std::map<std::pair<std::size_t, pairs>, std::int64_t>& naive,
                     const char* what) {
    ASSERT_EQ(f.rows.size(), naive.size()) << what;
    std::int64_t subjects = 0;
    std::size_t r = 0;
    std::size_t next_cell = 0;
    for (const auto& [key, times] : naive) {
        const rater_row& row = f.rows[r];
        EXPECT_EQ(row.first_cell, next_cell) << what << " row " << r;
        EXPECT_EQ(row.times, times) << what << " row " << r;
        const auto cells = cells_of(f, row);
        ASSERT_EQ(cells.size(), key.second.size()) << what << " row " << r;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            EXPECT_EQ(cells[c].rater, key.second[c].first) << what << " row " << r << " cell " << c;
            EXPECT_EQ(cells[c].category, key.second[c].second) << what << " row " << r << " cell " << c;
        }
        next_cell = row.end_cell;
        subjects += times;
        ++r;
    }
    EXPECT_EQ(f.cells.size(), next_cell) << what;
    EXPECT_EQ(f.subjects, subjects) << what;
}

struct random_case {
    const char* name;
    int raters;
    int categories;
    int subjects;
    double missing;  // the chance that a rater gives no rating
};

const random_case random_cases[] = {
    {"3 raters, 2 categories", 3, 2, 500, 0.1},
    {"5 raters, 4 categories, many gaps", 5, 4, 800, 0.5},
    {"25 raters, 3 categories", 25, 3, 300, 0.2},
    {"40 raters, 30 categories, few ratings", 40, 30, 600, 0.9},
    {"2 raters, 6 categories", 2, 6, 400, 0.2},
};

// Gathered in a shuffled order, under shuffled gathering numbers for the
// raters and categories, with the cells of each row shuffled too: the
// fold is the naive one.
TEST(RaterRows, FoldAsTheNaiveFoldInAnyOrder) {
    std::mt19937_64 rng(20240611);
    for (const random_case& c : random_cases) {
        std::vector<std::pair<pairs, std::int64_t>> subjects;
        for (int s = 0; s < c.subjects; ++s) {
            pairs row;
            // Few distinct categories per subject, so that rows repeat.
            const std::int32_t base = static_cast<std::int32_t>(rng() % static_cast<unsigned>(c.categories));
            for (int g = 0; g < c.raters; ++g) {
                if (std::uniform_real_distribution<double>(0, 1)(rng) < c.missing) continue;
                const std::int32_t k = rng() % 4 == 0 ? static_cast<std::int32_t>(rng() % static_cast<unsigned>(c.categories)) : base;
                row.emplace_back(g, k);
            }
            subjects.emplace_back(std::move(row), 1 + static_cast<std::int64_t>(rng() % 3));
        }
        const auto naive = naive_fold(subjects);

        // final number -> gathering number, and back
        std::vector<std::int32_t> rater_of(static_cast<std::size_t>(c.raters));
        std::vector<std::int32_t> category_of(static_cast<std::size_t>(c.categories));
        std::iota(rater_of.begin(), rater_of.end(), 0);
        std::iota(category_of.begin(), category_of.end(), 0);
        std::shuffle(rater_of.begin(), rater_of.end(), rng);
        std::shuffle(category_of.begin(), category_of.end(), rng);
        std::vector<std::int32_t> gathering_rater(rater_of.size());
        std::vector<std::int32_t> gathering_category(category_of.size());
        for (std::size_t g = 0; g < rater_of.size(); ++g) gathering_rater[static_cast<std::size_t>(rater_of[g])] = static_cast<std::int32_t>(g);
        for (std::size_t k = 0; k < category_of.size(); ++k) gathering_category[static_cast<std::size_t>(category_of[k])] = static_cast<std::int32_t>(k);

        std::vector<rater_rows> folds;
        for (int order = 0; order < 2; ++order) {
            std::shuffle(subjects.begin(), subjects.end(), rng);
            rater_gatherer g;
            for (const auto& [row, times] : subjects) {
                std::vector<rater_cell> cells;
                for (const auto& [rater, category] : row) {
                    cells.push_back({gathering_rater[static_cast<std::size_t>(rater)],
                                     gathering_category[static_cast<std::size_t>(category)]});
                }
                std::shuffle(cells.begin(), cells.end(), rng);
                gather_rater_row(g, cells, times);
            }
            EXPECT_EQ(g.rows.size(), naive.size()) << c.name;
            folds.push_back(fold_rater_rows(std::move(g), c.raters, c.categories, rater_of, category_of));
            EXPECT_EQ(folds.back().n_raters, c.raters);
            EXPECT_EQ(folds.back().n_categories, c.categories);
            expect_as_naive(folds.back(), naive, c.name);
        }
        // Gathered under the final numbers: the same rows again.
        rater_gatherer g;
        for (const auto& [row, times] : subjects) {
            std::vector<rater_cell> cells;
            for (const auto& [rater, category] : row) cells.push_back({rater, category});
            gather_rater_row(g, cells, times);
        }
        expect_as_naive(fold_rater_rows(std::move(g), c.raters, c.categories), naive, c.name);
    }
}

// Codes row by row: 0 for no rating; a row of no rating or of 0 subjects
// is left out, equal rows fold with their subjects added.
TEST(RaterRows, OfCodes) {
    const std::vector<std::int16_t> codes = {
        1, 2, 0,  // raters 0 and 1
        0, 0, 0,  // no rating
        3, 0, 3,  // 0 subjects
        1, 2, 0,  // the first row again
        0, 0, 2,  // one rating
    };
    const std::vector<std::int64_t> times = {2, 5, 0, 3, 1};
    const rater_rows f = rater_rows_of_codes(codes, times, 3, 3);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.subjects, 6);
    // One rating first: rater 2, category 1 (code 2).
    const auto first = cells_of(f, f.rows[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rater, 2);
    EXPECT_EQ(first[0].category, 1);
    EXPECT_EQ(f.rows[0].times, 1);
    const auto second = cells_of(f, f.rows[1]);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].rater, 0);
    EXPECT_EQ(second[0].category, 0);
    EXPECT_EQ(second[1].rater, 1);
    EXPECT_EQ(second[1].category, 1);
    EXPECT_EQ(f.rows[1].times, 5);
}

// Rows of the same length ordered by their pairs, rater first: (0,2) (1,0)
// before (0,2) (2,0) before (1,0) (2,1); the category decides between the
// same raters: (0,0) (1,1) before (0,1) (1,0).
TEST(RaterRows, CanonicalOrderReadsRaterFirst) {
    rater_gatherer g;
    std::vector<std::vector<rater_cell>> rows = {
        {{2, 1}, {1, 0}}, {{0, 1}, {1, 0}}, {{2, 0}, {0, 2}}, {{1, 0}, {0, 2}}, {{1, 1}, {0, 0}},
    };
    for (auto& row : rows) gather_rater_row(g, row, 1);
    const rater_rows f = fold_rater_rows(std::move(g), 3, 3);
    const std::vector<std::vector<std::pair<int, int>>> expected = {
        {{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}, {{0, 2}, {1, 0}}, {{0, 2}, {2, 0}}, {{1, 0}, {2, 1}},
    };
    ASSERT_EQ(f.rows.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const auto cells = cells_of(f, f.rows[r]);
        ASSERT_EQ(cells.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(cells[c].rater, expected[r][c].first) << "row " << r;
            EXPECT_EQ(cells[c].category, expected[r][c].second) << "row " << r;
        }
    }
}

// Past the first table sizes: rows keep being found after the table grows.
TEST(RaterRows, ManyDistinctRowsGrowTheTable) {
    rater_gatherer g;
    for (int round = 0; round < 2; ++round) {
        for (std::int32_t k = 0; k < 5000; ++k) {
            std::vector<rater_cell> cells = {{1, k % 100}, {0, k / 100}};
            gather_rater_row(g, cells, 1);
        }
    }
    EXPECT_EQ(g.rows.size(), 5000u);
    const rater_rows f = fold_rater_rows(std::move(g), 2, 100);
    ASSERT_EQ(f.rows.size(), 5000u);
    for (const rater_row& row : f.rows) EXPECT_EQ(row.times, 2);
    EXPECT_EQ(f.subjects, 10000);
}

}  // namespace
