// SPDX-License-Identifier: Apache-2.0
#include "stats/kappa.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/count_matrix.h"

namespace {

// The statistics of `rows` (one row of category counts per subject).
kappa_results kappa_of(const std::vector<std::vector<int>>& rows) {
    const count_matrix m = count_matrix_of(rows);
    return compute_kappa(m.counts.rows, m.n_categories);
}

// Stored floats are compared exactly: the nine-digit literals name them.
void expect_floats(const float_vector& got, const std::vector<float>& expected, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t j = 0; j < expected.size(); ++j) {
        EXPECT_EQ(got[j], expected[j]) << what << "[" << j << "]";
    }
}

const std::vector<std::vector<int>> equal_four = {
    {4, 0, 0}, {3, 1, 0}, {0, 4, 0}, {0, 3, 1}, {1, 1, 2},
    {0, 0, 4}, {2, 2, 0}, {0, 1, 3}, {4, 0, 0}, {1, 0, 3}};

TEST(ComputeKappa, EqualNumbersOfRatings) {
    kappa_results r = kappa_of(equal_four);
    ASSERT_EQ(r.status, kappa_status::defined);
    EXPECT_EQ(r.harmonic_ratings, 4.0f);
    EXPECT_EQ(r.mean_ratings, 4.0f);
    expect_floats(r.proportion, {0.375f, 0.300000012f, 0.324999988f}, "p");
    expect_floats(r.disagreement, {3.25f, 4.0f, 3.25f}, "Q");
    expect_floats(r.imbalance_term, {0.0f, 0.0f, 0.0f}, "R");
    EXPECT_EQ(r.sum_imbalance, 0.0f);
    EXPECT_EQ(r.sum_pq, 0.663749993f);
    EXPECT_EQ(r.sum_pq_qp, 0.219374999f);
    expect_floats(r.kappa, {0.537777781f, 0.365079373f, 0.506172836f, 0.472693026f}, "kappa");
    expect_floats(r.se0, {0.129099444f, 0.129099444f, 0.129099444f, 0.091474846f}, "se0");
}

TEST(ComputeKappa, UnequalNumbersOfRatings) {
    kappa_results r = kappa_of({{3, 0, 0}, {1, 1, 0}, {0, 3, 0}, {0, 1, 2}, {2, 0, 0},
                      {0, 0, 3}, {0, 2, 0}, {2, 1, 0}, {0, 1, 2}, {0, 2, 0}});
    ASSERT_EQ(r.status, kappa_status::defined);
    // U = 3.99999976 (six thirds and four halves summed as floats), H = 10 / U.
    EXPECT_EQ(r.harmonic_ratings, 2.50000024f);
    EXPECT_EQ(r.mean_ratings, 2.5999999f);
    expect_floats(r.proportion, {0.307692319f, 0.423076928f, 0.269230783f}, "p");
    expect_floats(r.imbalance_term, {0.0267093107f, 0.00372959091f, 0.0416424237f}, "R");
    EXPECT_EQ(r.sum_imbalance, 0.0720813274f);
    expect_floats(r.disagreement, {1.16666663f, 2.5f, 1.33333337f}, "Q");
    EXPECT_EQ(r.sum_pq, 0.653846145f);
    EXPECT_EQ(r.sum_pq_qp, 0.210286736f);
    expect_floats(r.kappa, {0.657696784f, 0.35984844f, 0.576441109f, 0.522058845f}, "kappa");
    expect_floats(r.se0, {0.217468023f, 0.216640905f, 0.218003824f, 0.156174004f}, "se0");
}

// The proportions are divided by N x M with M stored as a float, not by T.
// Here T = 34 and N = 10, so M = 3.4000001 and N x M = 34.0000009537;
// t_j / T would round to 0.323529422, 0.470588237 and 0.205882356 instead.
TEST(ComputeKappa, ProportionsDivideByNTimesTheStoredMean) {
    kappa_results r = kappa_of({{2, 0, 2}, {1, 2, 0}, {0, 3, 0}, {2, 0, 1}, {1, 0, 2},
                      {0, 3, 1}, {1, 4, 0}, {0, 1, 1}, {0, 2, 0}, {4, 1, 0}});
    ASSERT_EQ(r.status, kappa_status::defined);
    EXPECT_EQ(r.mean_ratings, 3.4000001f);
    expect_floats(r.proportion, {0.323529392f, 0.470588207f, 0.205882341f}, "p");
}

TEST(ComputeKappa, EqualNumbersWithInexactReciprocal) {
    kappa_results r = kappa_of({{3, 0, 0}, {2, 1, 0}, {1, 1, 1}, {0, 3, 0}, {0, 2, 1},
                      {0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {0, 1, 2}});
    ASSERT_EQ(r.status, kappa_status::defined);
    // U = 3.33333302, so H is one step above M = 3.
    EXPECT_EQ(r.harmonic_ratings, 3.00000024f);
    EXPECT_EQ(r.mean_ratings, 3.0f);
    expect_floats(r.imbalance_term, {-3.97364239e-08f, -3.97364239e-08f, -3.97364239e-08f}, "R");
    EXPECT_EQ(r.sum_imbalance, -1.19209275e-07f);
    expect_floats(r.kappa, {0.25f, 0.25f, 0.25f, 0.25f}, "kappa");
    expect_floats(r.se0, {0.182574198f, 0.182574198f, 0.182574198f, 0.129099444f}, "se0");
}

TEST(ComputeKappa, TwoCategories) {
    std::vector<std::vector<int>> rows;
    for (int i = 0; i < 8; ++i) rows.push_back({2, 0});
    for (int i = 0; i < 5; ++i) rows.push_back({1, 1});
    for (int i = 0; i < 7; ++i) rows.push_back({0, 2});
    kappa_results r = kappa_of(rows);
    ASSERT_EQ(r.status, kappa_status::defined);
    expect_floats(r.proportion, {0.524999976f, 0.474999994f}, "p");
    EXPECT_EQ(r.sum_pq_qp, 1.44764778e-08f);
    expect_floats(r.disagreement, {2.5f, 2.5f}, "Q");
    expect_floats(r.kappa, {0.498746872f, 0.498746872f, 0.498746872f}, "kappa");
    expect_floats(r.se0, {0.223606795f, 0.223606795f, 0.22360678f}, "se0");
}

TEST(ComputeKappa, UnusedCategoryChangesNothingElse) {
    std::vector<std::vector<int>> rows = equal_four;
    for (auto& row : rows) row.push_back(0);
    kappa_results r = kappa_of(rows);
    ASSERT_EQ(r.status, kappa_status::defined);
    expect_floats(r.proportion, {0.375f, 0.300000012f, 0.324999988f, 0.0f}, "p");
    expect_floats(r.disagreement, {3.25f, 4.0f, 3.25f, 0.0f}, "Q");
    expect_floats(r.imbalance_term, {0.0f, 0.0f, 0.0f, 0.0f}, "R");
    EXPECT_EQ(r.sum_pq, 0.663749993f);
    EXPECT_EQ(r.sum_pq_qp, 0.219374999f);
    expect_floats(r.kappa, {0.537777781f, 0.365079373f, 0.506172836f, 0.0f, 0.472693026f}, "kappa");
    expect_floats(r.se0, {0.129099444f, 0.129099444f, 0.129099444f, 0.0f, 0.091474846f}, "se0");
}

TEST(ComputeKappa, UndefinedMatrices) {
    struct undefined_case {
        const char* what;
        std::vector<std::vector<int>> rows;
        kappa_status status;
    };
    std::vector<undefined_case> cases = {
        {"every rating in category 2", std::vector<std::vector<int>>(10, {0, 3, 0}),
         kappa_status::one_category},
        {"unequal ratings, all in category 1",
         {{1, 0}, {2, 0}, {3, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
         kappa_status::one_category},
        {"one rating per subject",
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
          {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
         kappa_status::one_rating_each},
    };
    // All but one of 5500 x 32767 ratings in category 1: p_1 is stored as 1
    // although the totals differ, so the imbalance divisor is 0.
    std::vector<std::vector<int>> nearly_all(5500, {32767, 0});
    nearly_all.back() = {32766, 1};
    cases.push_back({"one category all but a tiny share", nearly_all, kappa_status::undefined});
    for (const auto& c : cases) {
        EXPECT_EQ(kappa_of(c.rows).status, c.status) << c.what;
    }
}

}  // namespace
