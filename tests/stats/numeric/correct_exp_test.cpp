// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/correct_exp.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "stats/numeric/exp_sample.h"

#ifdef AGREON_HAVE_MPFR
#include <mpfr.h>
#endif

namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

struct exp_case {
    double x;
    double expected;  // exp(x) rounded to the nearest double
};

// The float squares nearest to a rounding midpoint, some that glibc
// misrounds and the start of the fixed-seed sample, with MPFR's results.
constexpr exp_case stored_reference[] = {
#include "stats/numeric/exp_reference_table.inc"
};

// Published values of e^x and the edges of the range. The hex forms are the
// doubles nearest to the published decimal expansions.
TEST(CorrectExp, KnownValuesAndEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const exp_case cases[] = {
        {0.0, 1.0},
        {-0.0, 1.0},
        {1.0, 0x1.5bf0a8b145769p+1},    // e = 2.71828182845904523536
        {-1.0, 0x1.78b56362cef38p-2},   // 1/e = 0.36787944117144232160
        {0.5, 0x1.a61298e1e069cp+0},    // 1.64872127070012814685
        {2.0, 0x1.d8e64b8d4ddaep+2},    // 7.38905609893065022723
        {10.0, 0x1.5829dcf95056p+14},   // 22026.4657948067165170
        // The double below ln 2: exp is 2 - 4.6e-17, nearer to 2 than to
        // the midpoint 2 - 1.1e-16.
        {0x1.62e42fefa39efp-1, 2.0},
        {-0x1p-53, 0x1.fffffffffffffp-1},  // 1 - 2^-53 + 2^-107
        {1e-300, 1.0},
        {-1e-300, 1.0},
        // The largest x with a finite exp (MPFR: 0x1.fffffffffff2ap+1023),
        // the next double, which overflows, and the end of the subnormals.
        {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},
        {0x1.62e42fefa39fp+9, inf},
        {1000.0, inf},
        {inf, inf},
        {-0x1.74910d52d3051p+9, 0x1p-1074},
        {-0x1.74910d52d3052p+9, 0.0},
        {-1000.0, 0.0},
        {-inf, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bits(correct_exp(c.x)), bits(c.expected))
            << "exp(" << std::hexfloat << c.x << ") = " << correct_exp(c.x) << ", expected " << c.expected;
    }
    EXPECT_TRUE(std::isnan(correct_exp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(CorrectExp, StoredMpfrValues) {
    for (const auto& c : stored_reference) {
        EXPECT_EQ(bits(correct_exp(c.x)), bits(c.expected))
            << "exp(" << std::hexfloat << c.x << ") = " << correct_exp(c.x) << ", MPFR " << c.expected;
    }
}

TEST(ExpSample, EndsAtTheLargestFloatWhoseSquareIsAtMost55_5) {
    const auto square = [](std::uint32_t b) {
        const double f = static_cast<double>(std::bit_cast<float>(b));
        return f * f;
    };
    EXPECT_LE(square(exp_sample_bits_end - 1), 55.5);
    EXPECT_GT(square(exp_sample_bits_end), 55.5);
}

#ifdef AGREON_HAVE_MPFR

class mpfr_exp_53 {
public:
    mpfr_exp_53() {
        mpfr_init2(x_, 53);
        mpfr_init2(y_, 53);
    }
    ~mpfr_exp_53() {
        mpfr_clear(x_);
        mpfr_clear(y_);
    }
    mpfr_exp_53(const mpfr_exp_53&) = delete;
    mpfr_exp_53& operator=(const mpfr_exp_53&) = delete;

    // exp(x) correctly rounded to nearest, also when subnormal.
    double operator()(double x) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        const int inexact = mpfr_exp(y_, x_, MPFR_RNDN);
        mpfr_subnormalize(y_, inexact, MPFR_RNDN);
        return mpfr_get_d(y_, MPFR_RNDN);
    }

private:
    mpfr_t x_, y_;
};

TEST(CorrectExp, StoredTableIsMpfrs) {
    mpfr_exp_53 exact;
    exp_sample sample;
    bool sample_rows = false;
    std::size_t sample_row = 0;
    for (const auto& c : stored_reference) {
        EXPECT_EQ(bits(exact(c.x)), bits(c.expected)) << std::hexfloat << c.x;
        // The sample's rows are its first values, in order, after the others.
        if (!sample_rows && c.x == exp_sample{}.next()) sample_rows = true;
        if (sample_rows) {
            EXPECT_EQ(bits(c.x), bits(sample.next())) << "row of the sample " << sample_row;
            ++sample_row;
        }
    }
    EXPECT_EQ(sample_row, 1000u);
}

// A few hundred thousand of the float squares that the normal tail uses,
// against MPFR; the sweep tool checks every one of them.
TEST(CorrectExp, FloatSquaresAgainstMpfr) {
    mpfr_exp_53 exact;
    exp_sample sample;
    int mismatches = 0;
    for (int i = 0; i < 300000; ++i) {
        const double x = sample.next();
        const double expected = exact(x);
        if (bits(correct_exp(x)) != bits(expected)) {
            ++mismatches;
            if (mismatches <= 10) {
                ADD_FAILURE() << "exp(" << std::hexfloat << x << ") = " << correct_exp(x) << ", MPFR " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Beyond the float squares: random doubles over the whole range give a
// result within 0.5 ulp + 2^-100 relative of exp(x), faithful everywhere;
// exp_double_double is within 2^-100 relative where the result is normal.
TEST(CorrectExp, WholeRangeAgainstMpfr) {
    mpfr_t x, y, t;
    mpfr_init2(x, 53);
    mpfr_init2(y, 200);
    mpfr_init2(t, 200);
    mpfr_exp_53 exact;
    std::mt19937_64 gen(12);
    int not_faithful = 0;
    for (int i = 0; i < 40000; ++i) {
        double v = -760 + 1480 * (static_cast<double>(gen() >> 11) * 0x1p-53);
        if (i % 2 == 1) v = std::ldexp(v / 760, -static_cast<int>(gen() % 60));
        const double got = correct_exp(v);
        const double rounded = exact(v);
        if (got != rounded) {
            // Faithful: next to exp(v), on the other side of it than `rounded`.
            mpfr_set_d(x, v, MPFR_RNDN);
            mpfr_exp(y, x, MPFR_RNDN);
            const bool rounded_up = mpfr_cmp_d(y, rounded) < 0;
            const double other = std::nextafter(rounded, rounded_up ? 0.0 : INFINITY);
            if (got != other) ++not_faithful;
        }
        if (v >= -600 && v <= 709.78) {
            const double_double dd = exp_double_double(v);
            mpfr_set_d(x, v, MPFR_RNDN);
            mpfr_exp(y, x, MPFR_RNDN);
            mpfr_set_d(t, dd.hi, MPFR_RNDN);
            mpfr_add_d(t, t, dd.lo, MPFR_RNDN);
            mpfr_sub(t, t, y, MPFR_RNDN);
            mpfr_div(t, t, y, MPFR_RNDN);
            EXPECT_LT(std::fabs(mpfr_get_d(t, MPFR_RNDN)), 0x1p-100) << std::hexfloat << v;
            const double hi = std::fabs(dd.hi);
            EXPECT_LE(std::fabs(dd.lo), (std::nextafter(hi, INFINITY) - hi) / 2)
                << std::hexfloat << v;
        }
    }
    EXPECT_EQ(not_faithful, 0);
    mpfr_clears(x, y, t, static_cast<mpfr_ptr>(nullptr));
}

#endif

}  // namespace
