// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/normal_tail.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Compares normal_cdf, upper_tail and tail_prefix with stored results, with extra points around
// the places where they switch behaviour. Cumulative values away from the switch get a tolerance,
// while tail values from the table must match bit for bit, since printed() turns them into text
// and a neighbouring float can change the prefix. The table rows are independent, and a failing
// row prints its own argument.
struct cdf_case {
    double x;
    double expected;
    double tolerance;  // 0: exactly
};

TEST(NormalCdf, SeriesAndCutOff) {
    const cdf_case cases[] = {
        {0, 0.5, 0},
        {0.5, 0.691462461274, 5e-13},
        {1, 0.841344746069, 5e-13},
        {-1, 0.158655253931, 5e-13},
        {1.959963984540054, 0.975000000000, 5e-13},
        {2, 0.977249868052, 5e-13},
        {3, 0.998650101968, 5e-13},
        {5, 0.999999713348, 5e-13},
        {6, 0.999999999013, 5e-13},
        {7.4498, 0.99999999999995, 5e-15},
        {7.45, 1, 0},
        {-7.5, 0, 0},
    };
    for (const auto& c : cases) {
        double got = normal_cdf(c.x);
        // Tolerance 0 marks the rows where equality must hold: x = 0 and the two beyond the
        // cut-off. 7.4498 squared is about 55.4995 and 7.45 squared is 55.5025, so these
        // neighbouring rows lie on either side of 55.5.
        if (c.tolerance == 0) {
            EXPECT_EQ(got, c.expected) << "x = " << c.x;
        } else {
            EXPECT_NEAR(got, c.expected, c.tolerance) << "x = " << c.x;
        }
    }
    // Just below the cut-off the series still runs and stays below 1.
    EXPECT_LT(normal_cdf(7.4498), 1.0);
}

// The cut-off is strict: a square equal to 55.5 still goes to the series.
TEST(NormalCdf, ASquareOfExactly55_5GoesToTheSeries) {
    const double x = 0x1.dcca0d0cbf408p+2;  // 7.44983221287567
    ASSERT_EQ(x * x, 55.5) << "the square rounds to the cut-off";
    const double p = normal_cdf(x);
    EXPECT_LT(p, 1.0);
    EXPECT_NEAR(p, 0.99999999999995, 5e-15);
    // Past the cut-off a negative x gives exactly 0, as -7.5 does, so a positive result shows that
    // the series ran.
    EXPECT_GT(normal_cdf(-x), 0.0);
}

std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The printed form of a p-value: the prefix and "%.3G".
std::string printed(float p) {
    char text[32];
    // The std::string supplies a terminated c_str(), and the temporary lives until snprintf has
    // returned.
    std::snprintf(text, sizeof text, "%s%.3G", std::string(tail_prefix(p)).c_str(), static_cast<double>(p));
    return text;
}

struct tail_case {
    float z;
    float p;  // the stored float, exactly
    const char* printed;
};

TEST(UpperTail, StoredValuesPrefixAndPrintedForm) {
    const tail_case cases[] = {
        {0.0f, 0.5f, "0.5"},
        {1.0f, 0.158655256f, "0.159"},
        {1.96f, 0.0249978937f, "0.025"},
        {-2.0f, 0.0227501318f, "0.0228"},
        {2.0f, 0.0227501318f, "0.0228"},
        {3.0f, 0.00134989806f, "0.00135"},
        {4.0f, 3.16712431e-05f, "3.17E-05"},
        {5.0f, 2.86651584e-07f, "2.87E-07"},
        {5.9f, 1.81750659e-09f, "1.82E-09"},
        {5.997f, 1.00497921e-09f, "1E-09"},
        {6.0f, 9.99999972e-10f, "<1E-09"},
        {7.5f, 9.99999972e-10f, "<1E-09"},
    };
    for (const auto& c : cases) {
        float p = upper_tail(c.z);
        // The sign of z has no effect: -2 and 2 share one stored p.
        EXPECT_EQ(bits(p), bits(c.p)) << "z = " << c.z << ": got " << p;
        EXPECT_EQ(printed(p), c.printed) << "z = " << c.z;
    }
}

TEST(UpperTail, FloorValueIsTheFloatNearestTo1e9) {
    EXPECT_EQ(bits(upper_tail(100.0f)), 0x3089705Fu);
    EXPECT_EQ(bits(upper_tail(-100.0f)), 0x3089705Fu);
}

TEST(UpperTail, FloorSetsInBetween5_9978065And5_9978070) {
    const float below = 5.9978065f;
    const float from = std::nextafter(below, 10.0f);
    ASSERT_EQ(from, 5.9978070f) << "the two are neighbouring floats";
    float p_below = upper_tail(below);
    // Widened to double, the floor value 9.99999972e-10 is just under 1e-9, so this comparison
    // tells it from a computed tail.
    EXPECT_GT(static_cast<double>(p_below), 1e-9);
    EXPECT_NEAR(p_below, 1.000003e-09, 1e-15);
    EXPECT_EQ(printed(p_below), "1E-09");
    EXPECT_EQ(bits(upper_tail(from)), 0x3089705Fu);
    EXPECT_EQ(printed(upper_tail(from)), "<1E-09");
}

TEST(TailPrefix, MarksOnlyTheFloor) {
    EXPECT_EQ(tail_prefix(9.99999972e-10f), "<");
    EXPECT_EQ(tail_prefix(std::nextafter(1e-9f, 1.0f)), "");
    EXPECT_EQ(tail_prefix(1.0f), "");
    EXPECT_EQ(tail_prefix(0.5f), "");
}

}  // namespace
