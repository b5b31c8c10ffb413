// SPDX-License-Identifier: Apache-2.0
// The expected figures come from tests/tools/bca_reference.py, an
// implementation of the rules independent of the program (scipy's normal
// distribution, exact fractions for the order statistics), run once.
#include "stats/bootstrap_interval.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/numeric/normal_tail.h"
#include "support/jackknife_rows.h"

namespace {

// Stands for an undefined value in the tables, both as a replicate and as the value of a
// leave-one-out entry such as {N, 2}.
constexpr auto N = std::nullopt;
// An infinite replicate is expected to be left out just as N is: the two ten-replicate cases that
// differ only in this carry the same figures, 9 kept and 1 left out.
constexpr double inf = std::numeric_limits<double>::infinity();
using note = bootstrap_note;

struct quantile_case {
    double p;
    double expected;  // scipy.stats.norm.ppf(p), agreeing with mpmath to 4e-16
};

// The three regions of AS 241: central (|p - 1/2| <= 0.425), the tails
// with sqrt(-log(min(p, 1 - p))) <= 5, and beyond (p below about 1.4e-11).
TEST(NormalQuantile, AgainstScipy) {
    // 0.075 and 0.925 sit at the border |p - 1/2| = 0.425 and 0.93 just past it, so a mismatch
    // between the central and tail formulas would show there. 1e-12 is beyond the second border,
    // since sqrt(-log(1e-12)) is about 5.26.
    const quantile_case cases[] = {
        {1e-300, -37.0470962993612},
        {1e-20, -9.262340089798409},
        {1e-12, -7.034483825301131},
        {1e-6, -4.753424308822899},
        {0.001, -3.090232306167813},
        {0.025, -1.9599639845400545},
        {0.075, -1.4395314709384563},
        {0.1, -1.2815515655446004},
        {0.3, -0.5244005127080409},
        {0.5, 0.0},
        {0.575, 0.18911842627279238},
        {0.925, 1.4395314709384563},
        {0.93, 1.475791028179171},
        {0.975, 1.959963984540054},
        {0.999, 3.090232306167813},
        {1 - 1e-9, 5.997807019601637},
    };
    for (const auto& c : cases) {
        const double got = normal_quantile(c.p);
        // The tolerance below is relative and shrinks to nothing at an expected 0, so p = 0.5 is
        // asked for exactly.
        if (c.expected == 0) {
            EXPECT_EQ(got, 0.0) << "p = " << c.p;
        } else {
            // A relative 1e-15 is only a few units in the last place: about 3.7e-14 at the
            // quantile -37.05 and 1.9e-16 at 0.189.
            EXPECT_NEAR(got, c.expected, 1e-15 * std::fabs(c.expected)) << "p = " << c.p;
        }
    }
}

// p and 1 - p both exact (dyadic p): the two quantiles are opposite, bit for bit.
TEST(NormalQuantile, SymmetricWhereOneMinusPIsExact) {
    // 0.125 and 0.375 fall in the central region, the other three in the nearer tail region
    // (sqrt(-log(2^-30)) is about 4.56, below 5). A new p must keep 1 - p exact in double, or the
    // two sides would be quantiles of slightly different probabilities.
    for (double p : {0x1p-30, 0x1p-10, 0.0625, 0.125, 0.375}) {
        EXPECT_EQ(normal_quantile(1.0 - p), -normal_quantile(p)) << "p = " << p;
    }
}

// Back through the program's normal_cdf, whose tails hold an absolute error
// of about 2e-16.
TEST(NormalQuantile, InvertsTheDistributionFunction) {
    for (double p : {1e-12, 1e-9, 1e-6, 0.001, 0.025, 0.1, 0.3, 0.5, 0.6, 0.9, 0.975, 0.999, 1 - 1e-9}) {
        // The absolute 1e-15 rules in the lower tail: at p = 1e-12 it permits a relative error of
        // 0.1%, while at p = 0.5 the whole tolerance is 6e-15.
        EXPECT_NEAR(normal_cdf(normal_quantile(p)), p, 1e-15 + 1e-14 * p) << "p = " << p;
    }
}

// The end points count as outside: 0 and 1 must give NaN, not minus and plus infinity, and so must
// a NaN passed in.
TEST(NormalQuantile, NaNOutsideTheOpenInterval) {
    for (double p : {0.0, 1.0, -0.5, 1.5, -inf, inf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(normal_quantile(p))) << "p = " << p;
    }
}

// The figures a case expects, in the order of the braces in the table. Limits and constants are
// compared only when their has_ flag is true on both sides, so the 0.0 written beside a false flag
// is filler. Notes, exclusion flags and counts are compared in every case.
struct expected_intervals {
    bool has_percentile;
    double percentile_lower, percentile_upper;
    note percentile_note;
    bool percentile_excludes;
    bool has_bca;
    double bca_lower, bca_upper;
    note bca_note;
    bool bca_excludes;
    // The two add up to the number of replicates given: ten with one undefined are 9 and 1.
    std::int64_t kept, left_out;
    // Separate from has_bca, because z0 and the acceleration can exist without an interval: in the
    // adjusted_limit_outside cases both are expected although no BCa limits are.
    bool has_constants;
    double z0, acceleration;
};

// One row of the table: the arguments of bootstrap_interval and what it must return. The
// replicates may be in any order, as skewed_with_acceleration shows, and the level is a
// percentage.
struct bootstrap_case {
    const char* name;
    double estimate;
    std::vector<std::optional<double>> replicates;
    // Each entry is a value and its weight, the weight acting as a repeat count. With d the
    // weighted mean less the value, the acceleration is sum(w d^3) / (6 sum(w d^2)^1.5). The
    // six-entry set has weight 12 and mean 0.54417; its sums 0.0028190 and 0.0304917 give 0.08824.
    // Negating the values flips the sign.
    std::vector<leave_one_out_value> leave_one_out;
    double level;
    expected_intervals expected;
};

// Compares one result with its row, flags before figures, so that a missing interval is reported
// as a wrong flag and not as a pair of meaningless limits. The trace puts the case's name on each
// failure inside.
void check(const bootstrap_intervals& got, const expected_intervals& want, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(got.kept, want.kept);
    EXPECT_EQ(got.left_out, want.left_out);
    EXPECT_EQ(got.has_percentile, want.has_percentile);
    EXPECT_EQ(got.percentile_note, want.percentile_note);
    // Checked even where no interval is expected, so an interval that was not formed must also
    // report that it excludes nothing.
    EXPECT_EQ(got.percentile_excludes_estimate, want.percentile_excludes);
    if (got.has_percentile && want.has_percentile) {
        // The limits are replicates themselves: exactly.
        EXPECT_EQ(got.percentile_lower, want.percentile_lower);
        EXPECT_EQ(got.percentile_upper, want.percentile_upper);
    }
    EXPECT_EQ(got.has_bca, want.has_bca);
    EXPECT_EQ(got.bca_note, want.bca_note);
    EXPECT_EQ(got.bca_excludes_estimate, want.bca_excludes);
    if (got.has_bca && want.has_bca) {
        // The adjusted probabilities only select which order statistics to take, so these limits
        // are replicates too and rounding in z0 does not reach them unless it moves an index
        // across a whole number.
        EXPECT_EQ(got.bca_lower, want.bca_lower);
        EXPECT_EQ(got.bca_upper, want.bca_upper);
    }
    EXPECT_EQ(got.has_constants, want.has_constants);
    if (got.has_constants && want.has_constants) {
        // Unlike the limits, z0 and the acceleration come out of rounded arithmetic, hence a
        // tolerance in place of equality.
        EXPECT_NEAR(got.z0, want.z0, 1e-14);
        EXPECT_NEAR(got.acceleration, want.acceleration, 1e-14);
    }
}

// Checked by hand: the replicates 1..19 and the leave-one-out values 1, 2,
// 3 with weights 2, 1, 2 (symmetric about 2: a = 0), at 75% (alpha/2 =
// 0.125). Percentile: k = floor(20 x 0.125) = 2 and floor(20 x 0.875) = 17,
// the limits 2 and 17. Estimate 10: 9 below and one equal, z0 =
// Phi^-1(9.5 / 19) = 0, so BCa is the percentile interval. Estimate 8.5: 8
// below, z0 = Phi^-1(8 / 19) = -0.19920; alpha1 = Phi(2 z0 - 1.15035) =
// Phi(-1.54875) = 0.0607, k = floor(1.21) = 1; alpha2 = Phi(2 z0 + 1.15035) =
// Phi(0.75195) = 0.7740, k = floor(15.48) = 15: the limits 1 and 15.
TEST(BootstrapInterval, TableOfCases) {
    // With acceleration a, alpha1 = Phi(z0 + (z0 - z) / (1 - a (z0 - z))), and alpha2 has +z for
    // -z. In skewed_with_acceleration 10 of 19 lie below, z0 = 0.0660, z = 1.2816: alpha1 =
    // Phi(-1.0318) = 0.151, k = floor(3.02) = 3, limit 0.44; alpha2 = Phi(1.5954) = 0.945, k =
    // floor(18.89) = 18, limit 0.71.
    const bootstrap_case cases[] = {
        {"middle_of_one_to_19", 10.0,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 75,
         {true, 2.0, 17.0, note::none, false, true, 2.0, 17.0, note::none, false, 19, 0, true, 0.0, 0.0}},
        {"below_the_middle", 8.5,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 75,
         {true, 2.0, 17.0, note::none, false, true, 1.0, 15.0, note::none, false, 19, 0, true, -0.199201324789267, 0.0}},
        {"skewed_with_acceleration", 0.545,
         {0.31, 0.44, 0.49, 0.51, 0.53, 0.55, 0.57, 0.6, 0.66, 0.83, 0.42, 0.47, 0.5, 0.52, 0.54, 0.56, 0.58, 0.62, 0.71},
         {{0.55, 3}, {0.49, 1}, {0.57, 2}, {0.61, 1}, {0.4, 1}, {0.56, 4}}, 80,
         {true, 0.42, 0.71, note::none, false, true, 0.44, 0.71, note::none, false, 19, 0, true, 0.0660118123758406, 0.08824177187249169}},
        {"skewed_at_70", 0.53,
         {0.31, 0.42, 0.44, 0.47, 0.49, 0.5, 0.51, 0.52, 0.53, 0.54, 0.55, 0.56, 0.57, 0.58, 0.6, 0.62, 0.66, 0.71, 0.83},
         {{0.55, 3}, {0.49, 1}, {0.57, 2}, {0.61, 1}, {0.4, 1}, {0.56, 4}}, 70,
         {true, 0.44, 0.66, note::none, false, true, 0.42, 0.62, note::none, false, 19, 0, true, -0.13231285227617118, 0.08824177187249169}},
        {"skewed_negative_acceleration", 0.545,
         {0.31, 0.42, 0.44, 0.47, 0.49, 0.5, 0.51, 0.52, 0.53, 0.54, 0.55, 0.56, 0.57, 0.58, 0.6, 0.62, 0.66, 0.71, 0.83},
         {{-0.55, 3}, {-0.49, 1}, {-0.57, 2}, {-0.61, 1}, {-0.4, 1}, {-0.56, 4}}, 80,
         {true, 0.42, 0.71, note::none, false, true, 0.31, 0.66, note::none, false, 19, 0, true, 0.0660118123758406, -0.08824177187249169}},
        {"ties_at_the_estimate", 0.5,
         {0.2, 0.5, 0.5, 0.5, 0.9, 0.1, 0.5, 0.7, 0.3, 0.5, 0.6, 0.4, 0.5, 0.8, 0.5, 0.45, 0.55, 0.5, 0.35},
         {{0.55, 3}, {0.49, 1}, {0.57, 2}, {0.61, 1}, {0.4, 1}, {0.56, 4}}, 80,
         {true, 0.2, 0.8, note::none, false, true, 0.3, 0.8, note::none, false, 19, 0, true, 0.0660118123758406, 0.08824177187249169}},
        {"one_left_out_of_10_kept", 5.5,
         {1.0, 2.0, 3.0, 4.0, N, 6.0, 7.0, 8.0, 9.0, 10.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {true, 1.0, 10.0, note::none, false, false, 0.0, 0.0, note::too_few_for_level, false, 9, 1, false, 0.0, 0.0}},
        {"infinite_replicate_left_out", 5.5,
         {1.0, 2.0, 3.0, 4.0, inf, 6.0, 7.0, 8.0, 9.0, 10.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {true, 1.0, 10.0, note::none, false, false, 0.0, 0.0, note::too_few_for_level, false, 9, 1, false, 0.0, 0.0}},
        {"two_left_out_of_10", 5.5,
         {1.0, 2.0, 3.0, 4.0, N, 6.0, 7.0, N, 9.0, 10.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {false, 0.0, 0.0, note::too_many_left_out, false, false, 0.0, 0.0, note::too_many_left_out, false, 8, 2, false, 0.0, 0.0}},
        {"two_left_out_of_19", 10.0,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, N, N},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {false, 0.0, 0.0, note::too_many_left_out, false, false, 0.0, 0.0, note::too_many_left_out, false, 17, 2, false, 0.0, 0.0}},
        {"nine_too_few_at_90", 5.0,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 90,
         {false, 0.0, 0.0, note::too_few_for_level, false, false, 0.0, 0.0, note::too_few_for_level, false, 9, 0, false, 0.0, 0.0}},
        {"nineteen_at_90_percentile_only", 10.0,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 90,
         {true, 1.0, 19.0, note::none, false, false, 0.0, 0.0, note::too_few_for_level, false, 19, 0, false, 0.0, 0.0}},
        {"every_replicate_equal", 0.5,
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
         {{0.55, 3}, {0.49, 1}, {0.57, 2}, {0.61, 1}, {0.4, 1}, {0.56, 4}}, 80,
         {true, 0.5, 0.5, note::none, false, false, 0.0, 0.0, note::every_replicate_equal, false, 19, 0, false, 0.0, 0.0}},
        {"every_replicate_above", 0.0,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {true, 2.0, 18.0, note::none, true, false, 0.0, 0.0, note::one_side_of_estimate, false, 19, 0, false, 0.0, 0.0}},
        {"every_replicate_below", 20.0,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {true, 2.0, 18.0, note::none, true, false, 0.0, 0.0, note::one_side_of_estimate, false, 19, 0, false, 0.0, 0.0}},
        {"leave_one_out_undefined", 0.545,
         {0.31, 0.42, 0.44, 0.47, 0.49, 0.5, 0.51, 0.52, 0.53, 0.54, 0.55, 0.56, 0.57, 0.58, 0.6, 0.62, 0.66, 0.71, 0.83},
         {{0.55, 3}, {0.49, 1}, {0.57, 2}, {N, 2}}, 80,
         {true, 0.42, 0.71, note::none, false, false, 0.0, 0.0, note::leave_one_out_undefined, false, 19, 0, false, 0.0, 0.0}},
        {"no_leave_one_out_values", 0.545,
         {0.31, 0.42, 0.44, 0.47, 0.49, 0.5, 0.51, 0.52, 0.53, 0.54, 0.55, 0.56, 0.57, 0.58, 0.6, 0.62, 0.66, 0.71, 0.83},
         {}, 80,
         {true, 0.42, 0.71, note::none, false, false, 0.0, 0.0, note::leave_one_out_undefined, false, 19, 0, false, 0.0, 0.0}},
        {"adjusted_limit_outside", 1.5,
         {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0, 19.0},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {true, 2.0, 18.0, note::none, true, false, 0.0, 0.0, note::adjusted_limit_outside, false, 19, 0, true, -1.6198562586382699, 0.0}},
        {"percentile_excludes", 0.0,
         {-1.0, 1.0, 1.05, 1.1, 1.15, 1.2, 1.25, 1.3, 1.35, 1.4, 1.45, 1.5, 1.55, 1.6, 1.65, 1.7, 1.75, 1.8, 1.85},
         {{1.0, 2}, {2.0, 1}, {3.0, 2}}, 80,
         {true, 1.0, 1.8, note::none, true, false, 0.0, 0.0, note::adjusted_limit_outside, false, 19, 0, true, -1.6198562586382699, 0.0}},
        {"bca_excludes", 0.65,
         {0.31, 0.42, 0.44, 0.47, 0.49, 0.5, 0.51, 0.52, 0.53, 0.54, 0.55, 0.56, 0.57, 0.58, 0.6, 0.62, 0.66, 0.71, 0.83},
         {{0.55, 3}, {0.49, 1}, {0.57, 2}, {0.61, 1}, {0.4, 1}, {0.56, 4}}, 60,
         {true, 0.47, 0.62, note::none, true, true, 0.66, 0.83, note::none, true, 19, 0, true, 1.0031479676625337, 0.08824177187249169}},
    };
    // The rows also pin thresholds. One left out of 10 is allowed, 2 of 19 is too many. At 80%, 9
    // kept give (9 + 1) x 0.1 = 1 and a percentile interval, but 9 x 0.1 = 0.9 is under 1 and
    // gives no BCa. With an estimate of 1.5, z0 = Phi^-1(1/19) = -1.62 puts alpha1 near 3e-6, so k
    // = 0 and there is no such replicate.
    for (const auto& c : cases) {
        check(bootstrap_interval(c.estimate, c.replicates, c.leave_one_out, c.level), c.expected, c.name);
    }
}

// The fractions 1/n to n/n in ascending order. Each is a single division, not a running sum, so it
// is the double nearest to i/n and can be compared exactly with a decimal literal: steps(2000)
// starts at 0.0005.
std::vector<std::optional<double>> steps(int n) {
    std::vector<std::optional<double>> out;
    for (int i = 1; i <= n; ++i) out.emplace_back(static_cast<double>(i) / n);
    return out;
}

// Replicates equal to the estimate, or to one another, as exact numbers
// but a few ulp apart in double count as equal: the case of ties above with
// its ties moved by an ulp or two, and a flat set of replicates so moved,
// give the results of the exact values.
TEST(BootstrapInterval, TiesUpToRounding) {
    // Six values are below 0.5 and eight equal it, so z0 comes from (6 + 4) / 19, the same 0.0660
    // as ten below and no ties.
    const std::vector<std::optional<double>> exact = {0.2, 0.5, 0.5, 0.5, 0.9, 0.1, 0.5, 0.7, 0.3, 0.5,
                                                      0.6, 0.4, 0.5, 0.8, 0.5, 0.45, 0.55, 0.5, 0.35};
    std::vector<std::optional<double>> moved = exact;
    int step = 0;
    for (auto& v : moved) {
        if (*v != 0.5) continue;
        // Directions alternate, so of the eight ties four end above 0.5 and four below. Doubles
        // just under 0.5 are spaced half as far apart as those just over it, so the downward moves
        // are the smaller ones.
        const double toward = (step++ % 2 == 0) ? 1.0 : 0.0;
        v = std::nextafter(std::nextafter(*v, toward), toward);
    }
    const std::vector<leave_one_out_value> jackknife = {{0.55, 3}, {0.49, 1}, {0.57, 2},
                                                        {0.61, 1}, {0.4, 1},  {0.56, 4}};
    const bootstrap_intervals want = bootstrap_interval(0.5, exact, jackknife, 80);
    // The estimate is moved as well, by one step, so it equals none of the moved ties bit for bit.
    const bootstrap_intervals got = bootstrap_interval(std::nextafter(0.5, 1.0), moved, jackknife, 80);
    EXPECT_EQ(got.z0, want.z0);
    EXPECT_EQ(got.has_bca, want.has_bca);
    // Exact equality is fair here: the limits are the 3rd and 18th values in order, 0.3 and 0.8,
    // which were not moved.
    EXPECT_EQ(got.bca_lower, want.bca_lower);
    EXPECT_EQ(got.bca_upper, want.bca_upper);
    EXPECT_FALSE(got.percentile_excludes_estimate);

    std::vector<std::optional<double>> flat(19, 1.0);
    // One replicate differs in its last bit, so a plain comparison of smallest and largest would
    // find the set not flat.
    flat[3] = std::nextafter(1.0, 0.0);
    const bootstrap_intervals all_one = bootstrap_interval(1.0, flat, jackknife, 80);
    EXPECT_EQ(all_one.bca_note, note::every_replicate_equal);
    EXPECT_FALSE(all_one.percentile_excludes_estimate);
    // An estimate an ulp above every replicate still lies inside [1, 1].
    const bootstrap_intervals above =
        bootstrap_interval(std::nextafter(1.0, 2.0), std::vector<std::optional<double>>(19, 1.0), jackknife, 80);
    EXPECT_FALSE(above.percentile_excludes_estimate);
    // Every replicate is strictly below this estimate as a double, yet the note must be that they
    // are all equal, not that they lie on one side.
    EXPECT_EQ(above.bca_note, note::every_replicate_equal);
}

// 1 - 99.9/100 is a hair off 0.001 in binary; the order statistics follow
// the decimal level (bca_reference.py, in exact fractions): 2000 x 0.0005 =
// 1 lets BCa through, and 2000 x 0.0005 = 1 is also the first order
// statistic of 1999 replicates.
TEST(BootstrapInterval, DecimalLevelOrderStatistics) {
    // Symmetric about 2, so the acceleration is 0 and cannot shift the order statistics under
    // test.
    const std::vector<leave_one_out_value> flat = {{1.0, 2}, {2.0, 1}, {3.0, 2}};
    // The percentile indices are 2000 x 0.0005 = 1 and 2000 x 0.9995 = 1999, the first and last
    // replicates, 1/1999 and 1. BCa needs 1999 x 0.0005 = 0.9995 to reach 1, and it falls just
    // short.
    const auto r1999 = bootstrap_interval(0.50025, steps(1999), flat, 99.9);
    ASSERT_TRUE(r1999.has_percentile);
    EXPECT_EQ(r1999.percentile_lower, 0.0005002501250625312);
    EXPECT_EQ(r1999.percentile_upper, 1.0);
    EXPECT_FALSE(r1999.has_bca);
    EXPECT_EQ(r1999.bca_note, note::too_few_for_level);

    // 0.50025 is halfway between 1/2000 and 1, with 1000 replicates on each side, so z0 = 0 and
    // BCa must repeat the percentile limits: floor(2001 x 0.0005) = 1 and floor(2001 x 0.9995) =
    // 1999.
    const auto r2000 = bootstrap_interval(0.50025, steps(2000), flat, 99.9);
    ASSERT_TRUE(r2000.has_percentile);
    EXPECT_EQ(r2000.percentile_lower, 0.0005);
    EXPECT_EQ(r2000.percentile_upper, 0.9995);
    ASSERT_TRUE(r2000.has_bca) << bootstrap_note_text(r2000.bca_note);
    EXPECT_EQ(r2000.bca_lower, 0.0005);
    EXPECT_EQ(r2000.bca_upper, 0.9995);
}

// -0 and +0 are equal but print differently: a limit among them is +0
// whatever the order of the replicates.
TEST(BootstrapInterval, NegativeZeroLimitIsPositiveZero) {
    // Nine replicates at 80% put the lower limit at k = floor(10 x 0.1) = 1, the first of three
    // zeros that compare equal, so sorting alone does not settle which sign comes first.
    std::vector<std::optional<double>> replicates = {-0.0, 0.0, -0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    const auto r = bootstrap_interval(0.5, replicates, {}, 80);
    ASSERT_TRUE(r.has_percentile);
    EXPECT_EQ(r.percentile_lower, 0.0);
    // The equality above also holds for -0, so only the sign bit tells the two apart.
    EXPECT_FALSE(std::signbit(r.percentile_lower));
}

TEST(BootstrapInterval, NoIntervalForAnUndefinedEstimateOrLevel) {
    // These replicates and leave-one-out values would give both intervals for an estimate of 0.5
    // at 80%, so each refusal below is due to the estimate or the level alone.
    const std::vector<std::optional<double>> replicates = steps(19);
    const std::vector<leave_one_out_value> flat = {{1.0, 2}, {2.0, 1}, {3.0, 2}};
    struct bad_case {
        double estimate, level;
        note expected;
    };
    // Levels 0 and 100 are themselves out of range. NaN needs its own row because every ordered
    // comparison with it is false, so a test written as level <= 0 or level >= 100 would let it
    // through.
    const bad_case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 80, note::estimate_undefined},
        {inf, 80, note::estimate_undefined},
        {0.5, 0, note::level_out_of_range},
        {0.5, 100, note::level_out_of_range},
        {0.5, -5, note::level_out_of_range},
        {0.5, std::numeric_limits<double>::quiet_NaN(), note::level_out_of_range},
    };
    for (const auto& c : cases) {
        const auto r = bootstrap_interval(c.estimate, replicates, flat, c.level);
        EXPECT_FALSE(r.has_percentile) << c.estimate << " " << c.level;
        EXPECT_FALSE(r.has_bca) << c.estimate << " " << c.level;
        // Both intervals carry the same reason, which lets bootstrap_note_texts state a shared
        // cause once.
        EXPECT_EQ(r.percentile_note, c.expected);
        EXPECT_EQ(r.bca_note, c.expected);
    }
}

TEST(BootstrapInterval, NotesOfBothIntervals) {
    struct note_case {
        note percentile;
        note bca;
        bool percentile_excludes;
        bool bca_excludes;
        std::vector<std::string> expected;
    };
    // A note common to both intervals appears once without a prefix; differing notes are prefixed,
    // percentile before BCa, and exclusions come last, merged into one sentence when both hold.
    // The vectors are compared whole, so order matters as well as wording.
    const note_case cases[] = {
        {note::none, note::none, false, false, {}},
        // The estimate's own note says why it is undefined.
        {note::estimate_undefined, note::estimate_undefined, false, false, {}},
        {note::too_many_left_out, note::too_many_left_out, false, false, {"more than 10% of the replicates left out"}},
        {note::none, note::one_side_of_estimate, false, false, {"BCa: every replicate on one side of the estimate"}},
        {note::too_few_for_level, note::leave_one_out_undefined, false, false,
         {"percentile: too few replicates for the level", "BCa: a leave-one-out value undefined"}},
        {note::none, note::none, true, false, {"the percentile interval excludes the estimate"}},
        {note::none, note::none, false, true, {"the BCa interval excludes the estimate"}},
        {note::none, note::adjusted_limit_outside, true, false,
         {"BCa: an adjusted limit outside the replicates", "the percentile interval excludes the estimate"}},
        {note::none, note::none, true, true, {"both bootstrap intervals exclude the estimate"}},
    };
    for (const note_case& c : cases) {
        // Filled by hand, so the texts are tested apart from the computation and combinations can
        // be tried that no set of replicates needs to produce. Only the two notes and two
        // exclusion flags are set.
        bootstrap_intervals b;
        b.percentile_note = c.percentile;
        b.bca_note = c.bca;
        b.percentile_excludes_estimate = c.percentile_excludes;
        b.bca_excludes_estimate = c.bca_excludes;
        EXPECT_EQ(bootstrap_note_texts(b), c.expected)
            << static_cast<int>(c.percentile) << " " << static_cast<int>(c.bca);
    }
}

}  // namespace
