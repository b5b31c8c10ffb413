// SPDX-License-Identifier: Apache-2.0
// The extended type of the statistics: the x87's precision control, and the
// statistics and p-values over the software type against the native x87,
// bit for bit.
#include "stats/numeric/extended.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/kappa.h"
#include "stats/numeric/normal_tail.h"
#include "support/count_matrix.h"

namespace {

// The suite built with AGREON_SOFT_EXTENDED=ON proves the software type only
// if the program computes with it.
TEST(ExtendedChoice, FollowsTheBuildOption) {
    EXPECT_EQ(library_extended_is_native(), AGREON_HAS_X87_EXTENDED && !AGREON_TEST_SOFT_EXTENDED);
}

#if AGREON_HAS_X87_EXTENDED

TEST(PrepareExtendedArithmetic, SetsTheX87To64BitsRoundingToNearest) {
    const unsigned saved = x87_control_word();
    constexpr unsigned precision_53 = 0x0200, toward_zero = 0x0c00, masks = 0x003f;
    set_x87_control_word((saved & ~0x0f00u) | precision_53 | toward_zero);
    volatile long double one = 1;
    volatile long double tiny = 0x1p-60L;       // kept by 64 bits, lost by 53
    volatile long double above_half = 0x3p-65L;  // 1.5 units of the last of 64 bits
    const long double tiny_before = (one + tiny) - one;
    prepare_extended_arithmetic();
    const unsigned word = x87_control_word();
    const long double tiny_after = (one + tiny) - one;
    const long double rounded_after = (one + above_half) - one;
    set_x87_control_word(saved);

    EXPECT_EQ(tiny_before, 0.0L) << "the x87 did not take the 53-bit setting";
    EXPECT_EQ(word & 0x0f00u, 0x0300u) << std::hex << word;
    EXPECT_EQ(word & masks, saved & masks) << "exception masks changed";
    EXPECT_EQ(tiny_after, 0x1p-60L);
    EXPECT_EQ(rounded_after, 0x1p-63L) << "not rounding to nearest";
}

// Random count matrices of the shapes the data files allow (2 to 25
// categories, 10 subjects and more, at most 11,000 cells): equal or unequal
// numbers of ratings, few raters or large counts, unused categories and
// shares close to 0 or 1, some undefined.
struct matrix_source {
    std::mt19937_64 rng{20261223};

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }

    count_matrix next() {
        count_matrix matrix;
        const int k = chance(30) ? uniform(2, 3) : uniform(2, 25);
        int subjects = chance(80) ? uniform(10, 40) : uniform(41, 400);
        subjects = std::min(subjects, 11000 / k);
        matrix.n_categories = static_cast<std::int16_t>(k);
        matrix.counts = imatrix(static_cast<std::int16_t>(subjects), matrix.n_categories);

        // Category weights: some unused, some rare, one sometimes dominant.
        std::vector<double> weight(static_cast<std::size_t>(k));
        for (auto& w : weight) w = chance(10) ? 0.0 : (chance(15) ? 0.01 : 1.0) * uniform(1, 100);
        if (chance(20)) weight[static_cast<std::size_t>(uniform(0, k - 1))] *= 1000;
        if (std::all_of(weight.begin(), weight.end(), [](double w) { return w == 0; })) weight[0] = 1;
        std::discrete_distribution<int> category(weight.begin(), weight.end());

        const bool large_counts = chance(15);
        const bool equal = chance(50);
        const int most = large_counts ? 32767 / 2 : (chance(80) ? 25 : 200);
        const int fixed = uniform(2, most);
        for (int i = 0; i < subjects; ++i) {
            std::int16_t* row = matrix.counts.rows[static_cast<std::size_t>(i)].data();
            std::fill(row, row + k, std::int16_t{0});
            const int n = equal ? fixed : uniform(chance(5) ? 1 : 2, most);
            if (large_counts) {
                // Two categories share most of the ratings.
                const int a = category(rng), b = category(rng);
                const int first = uniform(0, n);
                row[a] = static_cast<std::int16_t>(row[a] + first);
                row[b] = static_cast<std::int16_t>(row[b] + n - first);
            } else {
                for (int r = 0; r < n; ++r) ++row[category(rng)];
            }
        }
        return matrix;
    }
};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Every stored value of the two results, bit for bit; the first difference
// is named.
std::string first_difference(const kappa_results& a, const kappa_results& b) {
    if (a.status != b.status) return "status";
    const std::pair<const float_vector*, const float_vector*> vectors[] = {
        {&a.proportion, &b.proportion}, {&a.disagreement, &b.disagreement},
        {&a.imbalance_term, &b.imbalance_term}, {&a.kappa, &b.kappa}, {&a.se0, &b.se0}};
    const char* vector_names[] = {"p", "Q", "R", "kappa", "se0"};
    for (int v = 0; v < 5; ++v) {
        const auto& [x, y] = vectors[v];
        if (x->size() != y->size()) return std::string(vector_names[v]) + " size";
        for (std::size_t j = 0; j < x->size(); ++j) {
            if (bits((*x)[j]) != bits((*y)[j])) return std::string(vector_names[v]) + "[" + std::to_string(j) + "]";
        }
    }
    const float scalars_a[] = {a.mean_ratings, a.harmonic_ratings, a.sum_pq, a.sum_pq_qp, a.sum_imbalance};
    const float scalars_b[] = {b.mean_ratings, b.harmonic_ratings, b.sum_pq, b.sum_pq_qp, b.sum_imbalance};
    const char* scalar_names[] = {"M", "H", "S1", "S2", "SR"};
    for (int s = 0; s < 5; ++s) {
        if (bits(scalars_a[s]) != bits(scalars_b[s])) return scalar_names[s];
    }
    return {};
}

// The p-values of the results section: each category's where its s.e. is
// positive, and the overall one.
std::vector<float> critical_ratios(const kappa_results& r) {
    std::vector<float> z;
    const std::size_t k = r.proportion.size();
    for (std::size_t j = 0; j < k; ++j) {
        if (r.se0[j] > 0) z.push_back(r.kappa[j] / r.se0[j]);
    }
    z.push_back(r.kappa[k] / r.se0[k]);
    return z;
}

TEST(SoftExtendedStatistics, EveryStoredValueAndPValueMatchesTheX87) {
    prepare_extended_arithmetic();
    matrix_source source;
    int differences = 0, defined = 0, p_values = 0;
    constexpr int matrices = 25'000;
    for (int m = 0; m < matrices; ++m) {
        const count_matrix matrix = source.next();
        const kappa_results native = compute_kappa_over<long double>(matrix.counts.rows, matrix.n_categories);
        const kappa_results soft = compute_kappa_over<soft_extended>(matrix.counts.rows, matrix.n_categories);
        const std::string difference = first_difference(native, soft);
        if (!difference.empty() && ++differences <= 5) {
            ADD_FAILURE() << "matrix " << m << " (" << matrix.counts.rows.size() << " x " << matrix.n_categories
                          << "): " << difference;
        }
        if (native.status != kappa_status::defined || !difference.empty()) continue;
        ++defined;
        for (float z : critical_ratios(native)) {
            ++p_values;
            const float p_native = upper_tail_over<long double>(z);
            const float p_soft = upper_tail_over<soft_extended>(z);
            if (bits(p_native) != bits(p_soft) && ++differences <= 5) {
                ADD_FAILURE() << "matrix " << m << ": p-value of z = " << z;
            }
        }
    }
    EXPECT_EQ(differences, 0);
    // Most matrices must reach the p-values, or the comparison proves little.
    EXPECT_GT(defined, matrices * 3 / 4);
    std::printf("%d matrices, %d defined, %d p-values\n", matrices, defined, p_values);
}

TEST(SoftExtendedStatistics, NormalSeriesMatchesTheX87) {
    prepare_extended_arithmetic();
    std::mt19937_64 rng{20261223};
    std::uniform_real_distribution<float> ratio(-8.0f, 8.0f);
    int differences = 0;
    for (int i = 0; i < 60'000; ++i) {
        // Critical ratios over the whole series and past its cut-off, and
        // double arguments of the distribution function.
        const float z = i % 4 == 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0x417fffffu) : ratio(rng);
        if (bits(upper_tail_over<long double>(z)) != bits(upper_tail_over<soft_extended>(z)) && ++differences <= 5) {
            ADD_FAILURE() << "upper tail of " << z;
        }
        const double x = static_cast<double>(ratio(rng)) + std::ldexp(static_cast<double>(rng() >> 11), -60);
        if (std::bit_cast<std::uint64_t>(normal_cdf_over<long double>(x)) !=
                std::bit_cast<std::uint64_t>(normal_cdf_over<soft_extended>(x)) &&
            ++differences <= 5) {
            ADD_FAILURE() << "distribution function at " << x;
        }
    }
    EXPECT_EQ(differences, 0);
}

#endif

}  // namespace
