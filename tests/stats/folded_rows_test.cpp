// SPDX-License-Identifier: Apache-2.0
// Rows gathered one at a time as their cells that are not 0 fold into the
// same distinct rows, in the same order and with the same totals, as the
// dense rows of counts they stand for.
#include "stats/folded_rows.h"
#include "support/dense_counts.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dense_rows = std::vector<std::vector<std::int32_t>>;

void expect_same(const folded_rows& a, const folded_rows& b, const std::string& what) {
    EXPECT_EQ(a.n_categories, b.n_categories) << what;
    EXPECT_EQ(a.subjects, b.subjects) << what;
    EXPECT_EQ(a.total, b.total) << what;
    EXPECT_EQ(a.category_total, b.category_total) << what;
    EXPECT_EQ(a.paired_subjects, b.paired_subjects) << what;
    EXPECT_EQ(a.single_subjects, b.single_subjects) << what;
    EXPECT_EQ(a.paired_unanimous, b.paired_unanimous) << what;
    ASSERT_EQ(a.rows.size(), b.rows.size()) << what;
    ASSERT_EQ(a.cells.size(), b.cells.size()) << what;
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        EXPECT_EQ(a.rows[r].ratings, b.rows[r].ratings) << what << " row " << r;
        EXPECT_EQ(a.rows[r].squares, b.rows[r].squares) << what << " row " << r;
        EXPECT_EQ(a.rows[r].times, b.rows[r].times) << what << " row " << r;
        EXPECT_EQ(a.rows[r].first_cell, b.rows[r].first_cell) << what << " row " << r;
        EXPECT_EQ(a.rows[r].end_cell, b.rows[r].end_cell) << what << " row " << r;
    }
    for (std::size_t c = 0; c < a.cells.size(); ++c) {
        EXPECT_EQ(a.cells[c].category, b.cells[c].category) << what << " cell " << c;
        EXPECT_EQ(a.cells[c].count, b.cells[c].count) << what << " cell " << c;
    }
}

// The random tables: few categories with many repeated rows, many
// categories with a few cells per row, rows that share leading counts.
struct random_case {
    const char* name;
    int categories;
    int subjects;
    int most_cells;  // cells that are not 0 per row, at most
    int most_count;
    bool renumber;   // gather under shuffled category numbers
};

const random_case random_cases[] = {
    {"3 categories", 3, 400, 3, 4, false},
    {"3 categories renumbered", 3, 400, 3, 4, true},
    {"7 categories renumbered", 7, 600, 4, 3, true},
    {"25 categories renumbered", 25, 300, 25, 2, true},
    {"200 categories, few cells", 200, 500, 3, 6, true},
    {"2 categories, counts to 40", 2, 300, 2, 40, true},
};

TEST(GatheredRows, FoldAsTheDenseRowsDo) {
    std::mt19937_64 rng(20261224);
    for (const random_case& c : random_cases) {
        const std::size_t q = static_cast<std::size_t>(c.categories);
        // category_of[gathering number] = final number.
        std::vector<std::int32_t> category_of(q);
        std::iota(category_of.begin(), category_of.end(), 0);
        if (c.renumber) std::shuffle(category_of.begin(), category_of.end(), rng);
        std::vector<std::int32_t> gathering_number(q);
        for (std::size_t g = 0; g < q; ++g) {
            gathering_number[static_cast<std::size_t>(category_of[g])] = static_cast<std::int32_t>(g);
        }

        dense_rows dense;
        row_gatherer gatherer;
        for (int s = 0; s < c.subjects; ++s) {
            std::vector<std::int32_t> row(q, 0);
            const int cells = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.most_cells));
            for (int i = 0; i < cells; ++i) {
                row[rng() % q] = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(c.most_count));
            }
            // Some rows repeated, gathered in one call with their number.
            const int times = rng() % 5 == 0 ? 1 + static_cast<int>(rng() % 3) : 1;
            for (int t = 0; t < times; ++t) dense.push_back(row);
            std::vector<rated_cell> sparse;
            for (std::size_t j = 0; j < q; ++j) {
                if (row[j] != 0) sparse.push_back({gathering_number[j], row[j]});
            }
            std::shuffle(sparse.begin(), sparse.end(), rng);
            gather_row(gatherer, sparse, times);
        }
        // A row without cells adds nothing.
        gather_row(gatherer, {}, 3);
        const folded_rows expected = fold_rows(dense, c.categories);
        EXPECT_EQ(gatherer.rows.size(), expected.rows.size()) << c.name;
        const folded_rows gathered = fold_gathered(std::move(gatherer), c.categories,
                                                   c.renumber ? std::span<const std::int32_t>(category_of)
                                                              : std::span<const std::int32_t>());
        expect_same(gathered, expected, c.name);
    }
}

TEST(GatheredRows, SameRowInAnyCellOrderIsOneRow) {
    row_gatherer g;
    std::vector<rated_cell> a = {{4, 2}, {0, 1}, {9, 3}};
    std::vector<rated_cell> b = {{9, 3}, {4, 2}, {0, 1}};
    std::vector<rated_cell> c = {{9, 3}, {4, 1}, {0, 2}};  // other counts: another row
    gather_row(g, a, 2);
    gather_row(g, b, 5);
    gather_row(g, c, 1);
    ASSERT_EQ(g.rows.size(), 2u);
    const folded_rows f = fold_gathered(std::move(g), 10);
    EXPECT_EQ(f.subjects, 8);
    EXPECT_EQ(f.total, 48);
    // Of the two rows of 6 ratings, (2, .., 1, .., 3) comes after (1, .., 2, .., 3).
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.rows[0].times, 7);
    EXPECT_EQ(counts_of(f, f.rows[0]), (std::vector<std::int64_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 3}));
    EXPECT_EQ(f.rows[1].times, 1);
    EXPECT_EQ(f.rows[1].squares, 14);
}

TEST(GatheredRows, ManyDistinctRowsGrowTheTable) {
    // 5000 distinct rows of 10,000 categories, each gathered twice.
    row_gatherer g;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t r = 0; r < 5000; ++r) {
            std::vector<rated_cell> cells = {{9999 - r % 100, 2}, {r, 1 + r % 3}};
            gather_row(g, cells, 1 + pass);
        }
    }
    EXPECT_EQ(g.rows.size(), 5000u);
    const folded_rows f = fold_gathered(std::move(g), 10000);
    EXPECT_EQ(f.subjects, 15000);
    for (const folded_row& row : f.rows) EXPECT_EQ(row.times, 3);
    for (std::size_t r = 1; r < f.rows.size(); ++r) EXPECT_LE(f.rows[r - 1].ratings, f.rows[r].ratings);
}

}  // namespace
