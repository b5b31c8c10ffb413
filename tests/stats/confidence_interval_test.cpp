// SPDX-License-Identifier: Apache-2.0
#include "stats/confidence_interval.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct quantile_case {
    std::int64_t df;
    double level;
    double expected;  // the t quantile at (1 + level / 100) / 2
};

// From the regularized incomplete beta function at 40 digits (an
// independent script); the tables of Student's t give the first four digits.
TEST(TQuantile, TwoSidedLevels) {
    const quantile_case cases[] = {
        {9, 50, 0.702722146751},   {9, 90, 1.83311293266},  {9, 95, 2.2621571628},
        {9, 99, 3.24983554159},    {9, 99.9, 4.78091258593}, {11, 95, 2.20098516009},
        {14, 95, 2.14478668792},   {14, 90, 1.76131013577}, {29, 95, 2.04522964213},
        {29, 99.9, 3.65940501947},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(t_quantile(c.df, (1 + c.level / 100) / 2), c.expected, 5e-11)
            << "df " << c.df << ", level " << c.level;
    }
}

// Degrees of freedom past 2^31, up to the most subjects (2^53), where the
// quantile nears the normal one, z = 1.9599639845400542355 at 0.975: from
// the expansion t = z + (z^3 + z) / (4 df) + (5 z^5 + 16 z^3 + 3 z) / (96 df^2)
// + ... (Abramowitz and Stegun 26.7.5) at 50 digits, whose terms past the
// first are below 1e-30 here. The difference from z is 5.6e-10 of it at
// 2^31 (an int df wraps there), 2.6e-16 at 2^53.
TEST(TQuantile, AnyDegreesOfFreedomOfTheRange) {
    const quantile_case cases[] = {
        {1000000, 95, 1.959966356814107},
        {std::int64_t{1} << 31, 95, 1.959963985644729},
        {(std::int64_t{1} << 32) + 9, 95, 1.9599639850923918},
        {(std::int64_t{1} << 52) - 1, 95, 1.9599639845400547},
        {std::int64_t{1} << 53, 95, 1.9599639845400545},
    };
    for (const auto& c : cases) {
        const double t = t_quantile(c.df, (1 + c.level / 100) / 2);
        EXPECT_NEAR(t, c.expected, 2e-15 * c.expected) << "df " << c.df;
        EXPECT_EQ(interval_factor(c.df, c.level), t) << "df " << c.df;
    }
}

TEST(TQuantile, OutsideItsDomainGivesNaN) {
    EXPECT_TRUE(std::isnan(t_quantile(0, 0.975)));
    EXPECT_TRUE(std::isnan(t_quantile(-3, 0.975)));
    EXPECT_TRUE(std::isnan(t_quantile(9, 1)));
    EXPECT_TRUE(std::isnan(t_quantile(9, 0)));
    EXPECT_TRUE(std::isnan(t_quantile(9, std::numeric_limits<double>::quiet_NaN())));
}

TEST(IntervalEstimate, ClippedToMinusOneAndOne) {
    // t(9, 0.975) = 2.2621571628
    estimate e = interval_estimate(0.5, 0.1, 9, interval_factor(9, 95));
    ASSERT_TRUE(e.has_value && e.has_se);
    EXPECT_EQ(e.note, estimate_note::none);
    EXPECT_EQ(e.df, 9);
    EXPECT_NEAR(e.lower, 0.5 - 0.22621571628, 1e-10);
    EXPECT_NEAR(e.upper, 0.5 + 0.22621571628, 1e-10);

    e = interval_estimate(0.9, 0.1, 9, interval_factor(9, 95));
    EXPECT_NEAR(e.lower, 0.9 - 0.22621571628, 1e-10);
    EXPECT_EQ(e.upper, 1.0);
    e = interval_estimate(-0.9, 0.2, 9, interval_factor(9, 95));
    EXPECT_EQ(e.lower, -1.0);
}

TEST(IntervalEstimate, AValueBelowMinusOneKeepsItsLowerEnd) {
    // A pooled kappa can fall below -1; its interval must still hold it.
    estimate e = interval_estimate(-25.5, 2, 9, interval_factor(9, 95));
    ASSERT_TRUE(e.has_se);
    EXPECT_TRUE(e.unclipped_lower);
    EXPECT_NEAR(e.lower, -25.5 - 2 * 2.2621571628, 1e-9);
    EXPECT_NEAR(e.upper, -25.5 + 2 * 2.2621571628, 1e-9);
    ASSERT_EQ(note_texts(e).size(), 1u);
    EXPECT_EQ(note_texts(e)[0], unclipped_lower_text());
    // At -1 itself the lower end is clipped as usual.
    e = interval_estimate(-1, 0.5, 9, interval_factor(9, 95));
    EXPECT_FALSE(e.unclipped_lower);
    EXPECT_EQ(e.lower, -1.0);
    EXPECT_TRUE(note_texts(e).empty());
    // With a standard error of 0 both reasons are kept, in order.
    e = interval_estimate(-2, 0, 9, interval_factor(9, 95));
    EXPECT_EQ(e.lower, -2.0);
    EXPECT_EQ(e.upper, -2.0);
    const std::vector<std::string_view> both = {note_text(estimate_note::zero_width), unclipped_lower_text()};
    EXPECT_EQ(note_texts(e), both);
}

TEST(IntervalEstimate, ZeroStandardErrorGivesZeroWidth) {
    estimate e = interval_estimate(-0.25, 0, 9, interval_factor(9, 95));
    ASSERT_TRUE(e.has_value && e.has_se);
    EXPECT_EQ(e.note, estimate_note::zero_width);
    EXPECT_EQ(e.lower, -0.25);
    EXPECT_EQ(e.upper, -0.25);
}

TEST(IntervalEstimate, NonFiniteNumbersAreNeverPassedOn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    estimate e = interval_estimate(0.5, nan, 9, interval_factor(9, 95));
    EXPECT_TRUE(e.has_value);
    EXPECT_FALSE(e.has_se);
    EXPECT_EQ(e.note, estimate_note::not_computable);
    e = interval_estimate(0.5, inf, 9, interval_factor(9, 95));
    EXPECT_FALSE(e.has_se);
    e = interval_estimate(nan, 0.1, 9, interval_factor(9, 95));
    EXPECT_FALSE(e.has_value);
    EXPECT_FALSE(e.has_se);
    EXPECT_EQ(e.note, estimate_note::not_computable);
    // No degrees of freedom: no quantile, no interval.
    e = interval_estimate(0.5, 0.1, 0, interval_factor(0, 95));
    EXPECT_TRUE(std::isnan(interval_factor(0, 95)));
    EXPECT_TRUE(e.has_value);
    EXPECT_FALSE(e.has_se);
    EXPECT_FALSE(value_only(nan, estimate_note::too_few_subjects).has_value);
}

}  // namespace
