// SPDX-License-Identifier: Apache-2.0
// The binomial variates of the bootstrap of tables of many subjects: their
// draws against tests/tools/binomial_reference.py, which computes them a
// second time from the published descriptions (its printed tables are the
// expected figures here, pasted as it printed them), the logarithm of the
// probabilities against exact values, and the distribution of many draws
// against the exact probabilities.
#include "stats/binomial_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(BinomialDraw, DrawsAsTheReference) {
    struct draw_case {
        std::uint64_t seed;
        std::uint64_t b;
        std::uint64_t n;
        std::uint64_t t;
        std::uint64_t w;
        std::array<std::uint64_t, 6> draws;
        std::uint64_t then;  // the next output of the stream after the draws
    };
    // Inversion (n t / w below 10: the first three), BTRS (the next ones,
    // 9/10 and 1/5 through 1/10 and 4/5), and draws that use no output.
    const draw_case cases[] = {
        {1u, 0u, 20u, 1u, 10u, {2u, 1u, 2u, 1u, 2u, 1u}, 0xAC8FAD7CECC43551u},
        {2u, 1u, 1000000u, 3u, 1000000u, {4u, 5u, 2u, 2u, 3u, 3u}, 0xF7D89DCF12FF0DBFu},
        {3u, 2u, 1125899906842624u, 5u, 1125899906842624u, {4u, 4u, 4u, 3u, 7u, 7u}, 0xBEE40F338F2B38E7u},
        {4u, 3u, 30u, 2u, 5u, {14u, 9u, 11u, 11u, 9u, 17u}, 0xD376CE73816BD65Fu},
        {5u, 4u, 1000u, 3u, 10u, {289u, 304u, 285u, 320u, 309u, 288u}, 0x5C05D05B64F4E90Fu},
        {6u, 5u, 1000000u, 1u, 2u, {499541u, 499692u, 499660u, 499776u, 499722u, 500242u}, 0x80DC86DFE728DB18u},
        {7u, 6u, 100000u, 9u, 10u, {89872u, 89765u, 90113u, 90003u, 89978u, 90120u}, 0x208DFD2673FFF421u},
        {8u, 7u, 1125899906842624u, 1u, 3u, {375299956684792u, 375299976197880u, 375299966307214u, 375299956902235u, 375299984558989u, 375299969971775u}, 0x8AC33338849AD45Eu},
        {9u, 8u, 9007199254740992u, 1u, 2u, {4503599607949872u, 4503599653589389u, 4503599579453004u, 4503599560218242u, 4503599550268227u, 4503599658126791u}, 0xFE472C9252E53237u},
        {10u, 9u, 5000000000000u, 1000000000000u, 5000000000000u, {1000000887643u, 999999089767u, 1000000138213u, 999999950595u, 1000001043047u, 999999232820u}, 0xD0F415F8DC028DE6u},
        {11u, 10u, 7u, 7u, 7u, {7u, 7u, 7u, 7u, 7u, 7u}, 0xB281752BA5E5A3D4u},
        {12u, 11u, 9u, 0u, 4u, {0u, 0u, 0u, 0u, 0u, 0u}, 0x7F9135E1C411995Bu},
    };
    for (const draw_case& c : cases) {
        xoshiro256ss g = replicate_stream(c.seed, c.b);
        std::array<std::uint64_t, 6> got{};
        for (std::uint64_t& d : got) d = binomial_draw(g, c.n, c.t, c.w);
        EXPECT_EQ(got, c.draws) << "n " << c.n << " t " << c.t << " w " << c.w;
        EXPECT_EQ(g.next(), c.then) << "n " << c.n << " t " << c.t << " w " << c.w;
    }
}

TEST(BinomialDraw, WhatNoDrawCanChange) {
    // By hand: no trials, probability 0 and probability 1 each have one
    // value, and use no output of the stream.
    struct fixed_case {
        std::uint64_t n, t, w, value;
    };
    const fixed_case cases[] = {
        {0, 1, 2, 0}, {0, 0, 1, 0}, {5, 0, 9, 0}, {5, 9, 9, 5},
        {std::uint64_t{1} << 53, 0, 3, 0}, {std::uint64_t{1} << 53, 3, 3, std::uint64_t{1} << 53},
        {4, 7, 0, 0},  // w = 0: no subjects to take from
    };
    for (const fixed_case& c : cases) {
        xoshiro256ss g = replicate_stream(2027, c.n);
        const xoshiro256ss before = g;
        EXPECT_EQ(binomial_draw(g, c.n, c.t, c.w), c.value) << c.n << " " << c.t << " " << c.w;
        EXPECT_EQ(g.s, before.s) << c.n << " " << c.t << " " << c.w;
    }
}

TEST(BinomialDraw, LogProbabilitiesAsTheExactOnes) {
    struct log_case {
        std::uint64_t n, t, w, x;
        double exact;  // log(C(n, x) p^x q^(n - x)) in decimal, p + q taken as 1
    };
    const log_case cases[] = {
        {40u, 1u, 3u, 0u, -16.218604324326574},
        {40u, 1u, 3u, 1u, -13.222872050772585},
        {40u, 1u, 3u, 13u, -2.018580436978223},
        {40u, 1u, 3u, 20u, -4.432141142275056},
        {40u, 1u, 3u, 40u, -43.944491546724386},
        {1000u, 3u, 10u, 0u, -356.6749439387324},
        {1000u, 3u, 10u, 1u, -350.61448652013746},
        {1000u, 3u, 10u, 250u, -9.700453483564367},
        {1000u, 3u, 10u, 300u, -3.5928057905186983},
        {1000u, 3u, 10u, 341u, -7.53362073915975},
        {1000u, 3u, 10u, 999u, -1196.2177511865666},
        {1000u, 3u, 10u, 1000u, -1203.972804325936},
        {1125899906842624u, 1u, 3u, 375299968947541u, -17.49557934881517},
        {1125899906842624u, 1u, 3u, 375300068947541u, -37.47959283798625},
        {1125899906842624u, 1u, 3u, 375299938947541u, -19.29414069265359},
        {1125899906842624u, 1u, 3u, 1u, -456513127446882.8},
        {9007199254740992u, 1u, 2u, 4503599627370496u, -18.594191637483277},
        {9007199254740992u, 1u, 2u, 4503599677370496u, -19.149303149795855},
        {1000000000000u, 7u, 1000000000000u, 0u, -7.0000000000244995},
        {1000000000000u, 7u, 1000000000000u, 3u, -2.9540290220686147},
        {1000000000000u, 7u, 1000000000000u, 7u, -1.903790317674721},
        {1000000000000u, 7u, 1000000000000u, 30u, -23.280931877420265},
    };
    for (const log_case& c : cases) {
        const double p = static_cast<double>(c.t) / static_cast<double>(c.w);
        const double q = static_cast<double>(c.w - c.t) / static_cast<double>(c.w);
        // The rounding of n p and n q moves log f by up to |x - n p| 2^-51
        // (6e-8 at 10^8 from the mean of 2^50 trials, where f is e^-20);
        // beyond that, 1e-11, or a relative 1e-14 in the far tails.
        const double off_mean = std::fabs(static_cast<double>(c.x) - static_cast<double>(c.n) * p);
        const double tolerance = 1e-11 + 1e-14 * std::fabs(c.exact) + off_mean * 0x1p-51;
        EXPECT_NEAR(binomial_log_pmf(c.n, p, q, c.x), c.exact, tolerance)
            << "n " << c.n << " t " << c.t << " w " << c.w << " x " << c.x;
    }
}

// The upper 10^-4 point of chi-square with `df` degrees of freedom, by
// Wilson and Hilferty's cube-root normal approximation (above the exact
// point by 2.2% at 5 degrees of freedom, 0.3% at 31 and less beyond, from
// mpmath); 3.719 is the normal's upper 10^-4 point. A sampler of the right
// distribution exceeds it with probability below 10^-4 for a random seed;
// the seeds here are fixed, so the test cannot vary from run to run. The
// wrong samplers tried while writing these tests exceeded it: a squeeze
// bound of 0.95 for 0.92 by a third at 2^50 trials, the usual Stirling
// form of the acceptance test there 4 to 11 times, a recurrence of the
// inversion short of one trial more than 50 times.
double chi_square_limit(int df) {
    const double h = 2.0 / (9.0 * df);
    return df * std::pow(1 - h + 3.719 * std::sqrt(h), 3);
}

struct fit {
    double statistic = 0;
    int df = 0;
};

// Pearson's statistic of `draws` over cells of consecutive values from lo
// to hi, each of an expected count of 20 or more; `below(k)` is P(X < k)
// for lo < k <= hi, the values below lo counted in the first cell and
// those above hi in the last.
fit chi_square(const std::vector<std::uint64_t>& draws, std::uint64_t lo, std::uint64_t hi,
               const std::function<long double(std::uint64_t)>& below) {
    const long double total = static_cast<long double>(draws.size());
    std::vector<std::uint64_t> ends;  // each cell holds the values from the end before it to its own less 1
    std::vector<long double> expected;
    long double start = 0;
    for (std::uint64_t k = lo + 1; k <= hi; ++k) {
        const long double at = below(k);
        if ((at - start) * total >= 20 && (1 - at) * total >= 20) {
            ends.push_back(k);
            expected.push_back((at - start) * total);
            start = at;
        }
    }
    expected.push_back((1 - start) * total);
    std::vector<std::int64_t> observed(expected.size(), 0);
    for (const std::uint64_t d : draws) {
        ++observed[static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), d) - ends.begin())];
    }
    fit out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const long double gap = static_cast<long double>(observed[i]) - expected[i];
        out.statistic += static_cast<double>(gap * gap / expected[i]);
    }
    out.df = static_cast<int>(expected.size()) - 1;
    return out;
}

std::vector<std::uint64_t> draws_of(std::uint64_t seed, std::size_t count, std::uint64_t n, std::uint64_t t,
                                    std::uint64_t w) {
    std::vector<std::uint64_t> out;
    out.reserve(count);
    xoshiro256ss g = replicate_stream(seed, 0);
    for (std::size_t i = 0; i < count; ++i) out.push_back(binomial_draw(g, n, t, w));
    return out;
}

// The exact probabilities of Binomial(n, t / w) summed, P(X < k), from
// lgamma in long double (a relative 1e-19 of log n! ~ 1e7 at n = 10^6: far
// below what 500000 draws can see).
std::function<long double(std::uint64_t)> exact_below(std::uint64_t n, std::uint64_t t, std::uint64_t w) {
    const long double p = static_cast<long double>(t) / static_cast<long double>(w);
    const long double q = static_cast<long double>(w - t) / static_cast<long double>(w);
    auto cumulative = std::make_shared<std::vector<long double>>(1, 0.0L);
    const long double ln_n = std::lgamma(static_cast<long double>(n) + 1);
    for (std::uint64_t k = 0; k <= n; ++k) {
        const long double kk = static_cast<long double>(k);
        const long double log_f = ln_n - std::lgamma(kk + 1) - std::lgamma(static_cast<long double>(n - k) + 1) +
                                  kk * std::log(p) + static_cast<long double>(n - k) * std::log(q);
        cumulative->push_back(cumulative->back() + std::exp(log_f));
    }
    return [cumulative](std::uint64_t k) { return (*cumulative)[static_cast<std::size_t>(k)]; };
}

TEST(BinomialDraw, DistributionOfTheDrawsIsTheExactOne) {
    struct setting {
        std::uint64_t n, t, w;
        const char* where;
    };
    const setting settings[] = {
        {20, 1, 10, "inversion, mean 2"},
        {1000000, 3, 1000000, "inversion, mean 3 in 10^6 trials"},
        {45, 1, 5, "inversion, mean 9"},
        {30, 2, 5, "BTRS, mean 12 in 30 trials"},
        {100, 1, 10, "BTRS, mean 10 (the first mean there)"},
        {1000, 3, 10, "BTRS, mean 300"},
        {200000, 1, 2, "BTRS, probability 1/2"},
        {5000, 9, 10, "BTRS of the complement, probability 9/10"},
        {1000000, 1, 1000, "BTRS, mean 1000 in 10^6 trials"},
    };
    for (const setting& s : settings) {
        const std::vector<std::uint64_t> draws = draws_of(s.n + s.t, 500000, s.n, s.t, s.w);
        const fit f = chi_square(draws, 0, s.n, exact_below(s.n, s.t, s.w));
        EXPECT_LT(f.statistic, chi_square_limit(f.df))
            << s.where << ": " << f.statistic << " on " << f.df << " degrees of freedom";
        // The cells are many enough to see the shape.
        EXPECT_GE(f.df, 5) << s.where;
    }
}

TEST(BinomialDraw, DistributionAtHugeNumbersOfTrials) {
    // At 2^50 and 2^53 trials the exact probabilities are those of simpler laws,
    // within far less than 500000 draws can see:
    // - mean 5 (inversion): Poisson(5), within n p^2 ~ 2e-14 in total
    //   variation (Le Cam);
    // - mean n/3 and n/2 (BTRS): the normal with the binomial's mean and
    //   variance, its distribution function at k - 1/2, within 0.4748 (p^2
    //   + q^2) / sqrt(n p q) ~ 2e-8 of the binomial's (Berry-Esseen), over
    //   cells of a quarter of a standard deviation. The cancellation in the
    //   acceptance test that this sampler avoids is largest here.
    const std::uint64_t n = std::uint64_t{1} << 50;
    {
        const std::vector<std::uint64_t> draws = draws_of(50, 500000, n, 5, n);
        const fit f = chi_square(draws, 0, 40, [](std::uint64_t k) {
            long double sum = 0;
            long double term = std::exp(-5.0L);
            for (std::uint64_t j = 0; j < k; ++j) {
                sum += term;
                term *= 5.0L / static_cast<long double>(j + 1);
            }
            return sum;
        });
        EXPECT_LT(f.statistic, chi_square_limit(f.df))
            << "Poisson: " << f.statistic << " on " << f.df << " degrees of freedom";
        EXPECT_GE(f.df, 8);
    }
    struct setting {
        std::uint64_t n, t, w;
    };
    for (const setting& s : {setting{n, 1, 3}, setting{n, 1, 2}, setting{std::uint64_t{1} << 53, 2, 3}}) {
        const long double p = static_cast<long double>(s.t) / static_cast<long double>(s.w);
        const long double mean = static_cast<long double>(s.n) * p;
        const long double sd = std::sqrt(mean * (1 - p));
        const std::vector<std::uint64_t> draws = draws_of(s.t + 60, 500000, s.n, s.t, s.w);
        // Cells a quarter of a standard deviation wide from 5 below the
        // mean to 5 above, and the two tails: a draw d is in cell i when
        // i of the edges are at or below it.
        const auto first = static_cast<std::uint64_t>(mean - 5 * sd);
        const auto width = static_cast<std::uint64_t>(sd / 4);
        std::vector<std::uint64_t> edges;
        for (std::uint64_t i = 0; i < 41; ++i) edges.push_back(first + i * width);
        std::vector<std::uint64_t> cells;
        cells.reserve(draws.size());
        for (const std::uint64_t d : draws) {
            const auto at = std::upper_bound(edges.begin(), edges.end(), d);
            cells.push_back(static_cast<std::uint64_t>(at - edges.begin()));
        }
        // A cell below i holds the draws below edge i - 1.
        const fit g = chi_square(cells, 0, edges.size(), [&](std::uint64_t i) {
            const long double z = (static_cast<long double>(edges[i - 1]) - 0.5L - mean) / sd;
            return 0.5L * std::erfc(-z / std::sqrt(2.0L));
        });
        EXPECT_LT(g.statistic, chi_square_limit(g.df))
            << "normal, t/w " << s.t << "/" << s.w << ": " << g.statistic << " on " << g.df << " degrees of freedom";
        EXPECT_GE(g.df, 30);
    }
}

}  // namespace
