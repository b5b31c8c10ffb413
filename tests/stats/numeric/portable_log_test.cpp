// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/portable_log.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "stats/resampling.h"

#ifdef AGREON_HAVE_MPFR
#include <mpfr.h>
#endif

namespace {

// The distance in units in the last place between two finite doubles of
// the same sign.
std::int64_t ulps_apart(double a, double b) {
    const auto ia = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(std::fabs(a)));
    const auto ib = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(std::fabs(b)));
    if ((a < 0) != (b < 0)) return ia + ib;
    return ia > ib ? ia - ib : ib - ia;
}

// log(x) and log(1 + x) rounded to the nearest double: MPFR where the
// tests have it, otherwise the C library's, which glibc gives within one
// ulp.
#ifdef AGREON_HAVE_MPFR
double rounded_mpfr(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
    mpfr_t v;
    mpfr_init2(v, 200);
    mpfr_set_d(v, x, MPFR_RNDN);
    f(v, v, MPFR_RNDN);
    const double d = mpfr_get_d(v, MPFR_RNDN);
    mpfr_clear(v);
    return d;
}
double reference_log(double x) { return rounded_mpfr(mpfr_log, x); }
double reference_log1p(double x) { return rounded_mpfr(mpfr_log1p, x); }
#else
double reference_log(double x) { return std::log(x); }
double reference_log1p(double x) { return std::log1p(x); }
#endif

TEST(PortableLog, PublishedValuesAndEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    struct log_case {
        double x;
        double expected;
    };
    const log_case exact[] = {
        {1.0, 0.0},
        {0.0, -inf},
        {-0.0, -inf},
        {inf, inf},
    };
    for (const log_case& c : exact) EXPECT_EQ(portable_log(c.x), c.expected) << c.x;
    EXPECT_TRUE(std::isnan(portable_log(-1.0)));
    EXPECT_TRUE(std::isnan(portable_log(-inf)));
    EXPECT_TRUE(std::isnan(portable_log(std::numeric_limits<double>::quiet_NaN())));

    // ln 2 = 0.693147180559945309417, ln 10 = 2.302585092994045684018,
    // ln 0.025 = -3.688879454113936 (the 95% level's lower tail), and the
    // smallest normal and subnormal doubles: -708.3964185322641 and
    // -744.4400719213812.
    const log_case near[] = {
        {2.0, 0x1.62e42fefa39efp-1},
        {10.0, 0x1.26bb1bbb55516p+1},
        {0.025, -3.688879454113936},
        {0x1p-1022, -708.3964185322641},
        {0x1p-1074, -744.4400719213812},
        {std::numeric_limits<double>::max(), 709.782712893384},
    };
    for (const log_case& c : near) EXPECT_LE(ulps_apart(portable_log(c.x), c.expected), 2) << c.x;
}

// A sweep over the whole range of doubles and over (0, 1), where the
// normal quantile takes its logarithms: within 2 ulp of the rounded value.
TEST(PortableLog, WithinTwoUlpsOverTheRange) {
    xoshiro256ss g = replicate_stream(20261225, 0);
    std::int64_t worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t draw = g.next();
        // Any positive finite double, then a double in (0, 1).
        double x = std::bit_cast<double>(draw >> 1);
        if (!(x > 0) || !std::isfinite(x)) continue;
        if (i % 2 == 1) x = static_cast<double>(draw >> 11) * 0x1p-53;
        if (!(x > 0)) continue;
        const std::int64_t apart = ulps_apart(portable_log(x), reference_log(x));
        worst = std::max(worst, apart);
        ASSERT_LE(apart, 2) << std::hexfloat << x;
    }
    // Near 1, where log x is small and its relative error the hardest.
    for (int i = -2000; i <= 2000; ++i) {
        const double x = 1.0 + i * 0x1p-40;
        if (x == 1.0) continue;
        ASSERT_LE(ulps_apart(portable_log(x), reference_log(x)), 2) << std::hexfloat << x;
    }
}

TEST(PortableLog1p, EdgesAndValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(portable_log1p(0.0), 0.0);
    EXPECT_EQ(portable_log1p(-1.0), -inf);
    EXPECT_EQ(portable_log1p(inf), inf);
    EXPECT_TRUE(std::isnan(portable_log1p(-1.5)));
    EXPECT_TRUE(std::isnan(portable_log1p(std::numeric_limits<double>::quiet_NaN())));
    // log1p(x) = x - x^2/2 + ... : the digits of a tiny x are kept, where
    // log(1 + x) keeps none (1 + 1e-17 is 1).
    EXPECT_EQ(portable_log1p(1e-17), 1e-17);
    EXPECT_EQ(portable_log1p(-0x1p-60), -0x1p-60 - 0x1p-121);
    // ln 1.5 and ln 0.5, at the two ends of the series.
    EXPECT_LE(ulps_apart(portable_log1p(0.5), 0.4054651081081644), 2);
    EXPECT_LE(ulps_apart(portable_log1p(-0.5), -0.6931471805599453), 2);
}

// Within 2 ulp of the rounded value over (-1, 1) at every scale, where the
// binomial draws take log1p(-p), and beyond.
TEST(PortableLog1p, WithinTwoUlpsOverTheRange) {
    xoshiro256ss g = replicate_stream(20270103, 1);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t draw = g.next();
        // A uniform double in (-1, 1) scaled by 2^-e, e from 0 to 63, and
        // now and then one up to 2^20.
        double x = (static_cast<double>(draw >> 11) * 0x1p-52 - 1.0) * std::ldexp(1.0, -static_cast<int>(draw & 63));
        if (i % 16 == 0) x = static_cast<double>(draw >> 44);
        if (x <= -1.0) continue;
        ASSERT_LE(ulps_apart(portable_log1p(x), reference_log1p(x)), 2) << std::hexfloat << x;
    }
}

}  // namespace
