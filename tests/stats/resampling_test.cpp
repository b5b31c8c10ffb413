// SPDX-License-Identifier: Apache-2.0
// The draws of the subject bootstrap against their published reference
// outputs and against tests/tools/resampling_reference.py (past 10^7
// subjects binomial_reference.py), which computes them a second time from
// the published descriptions of the algorithms (its printed tables are the
// expected figures here, pasted as it printed them). Each case also checks the next output of the stream after it, so
// that a draw that uses too many or too few outputs shows.
#include "stats/resampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "stats/binomial_draw.h"

namespace {

using words = std::vector<std::uint64_t>;

words outputs(xoshiro256ss g, std::size_t count) {
    words out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(g.next());
    return out;
}

TEST(Xoshiro256ss, PublishedReferenceOutputs) {
    // The Rust crate rand_xoshiro's test `reference`, whose values were
    // produced with the authors' reference implementation; the first one
    // by hand: rotl(2 * 5, 7) * 9 = 1280 * 9.
    const words expected = {11520u, 0u, 1509978240u, 1215971899390074240u, 1216172134540287360u,
                            607988272756665600u, 16172922978634559625u, 8476171486693032832u,
                            10595114339597558777u, 2904607092377533576u};
    EXPECT_EQ(outputs(xoshiro256ss(std::array<std::uint64_t, 4>{1, 2, 3, 4}), expected.size()), expected);
}

TEST(SplitMix64, PublishedReferenceOutputs) {
    struct published {
        std::uint64_t seed;
        words first;
    };
    const published cases[] = {
        // Vigna's splitmix64.c from 0.
        {0u, {0xE220A8397B1DCDAFu, 0x6E789E6AA1B965F4u, 0x06C45D188009454Fu, 0xF88BB8A8724C81ECu,
              0x1B39896A51A8749Bu}},
        // rand_xoshiro's test `reference` of SplitMix64.
        {1477776061723855037u, {1985237415132408290u, 2979275885539914483u, 13511426838097143398u,
                                8488337342461049707u, 15141737807933549159u}},
    };
    for (const published& c : cases) {
        splitmix64 sm{c.seed};
        words got;
        for (std::size_t i = 0; i < c.first.size(); ++i) got.push_back(sm.next());
        EXPECT_EQ(got, c.first) << "seed " << c.seed;
    }
}

TEST(Xoshiro256ss, SeededByFourSplitMixOutputs) {
    const xoshiro256ss g(0);
    const std::array<std::uint64_t, 4> expected = {0xE220A8397B1DCDAFu, 0x6E789E6AA1B965F4u,
                                                   0x06C45D188009454Fu, 0xF88BB8A8724C81ECu};
    EXPECT_EQ(g.s, expected);
}

TEST(Xoshiro256ss, FirstOutputsOfSeeds) {
    struct seeded {
        std::uint64_t seed;
        words first;
    };
    const seeded cases[] = {
        {0u, {0x99EC5F36CB75F2B4, 0xBF6E1F784956452A, 0x1A5F849D4933E6E0, 0x6AA594F1262D2D2C, 0xBBA5AD4A1F842E59, 0xFFEF8375D9EBCACA}},
        {1u, {0xB3F2AF6D0FC710C5, 0x853B559647364CEA, 0x92F89756082A4514, 0x642E1C7BC266A3A7, 0xB27A48E29A233673, 0x24C123126FFDA722}},
        {12345u, {0xBE6A36374160D49B, 0x214AAA0637A688C6, 0xF69D16DE9954D388, 0x0C60048C4E96E033, 0x8E2076AEED51C648, 0x02BBCC1C1FC50F84}},
    };
    for (const seeded& c : cases) {
        EXPECT_EQ(outputs(xoshiro256ss(c.seed), c.first.size()), c.first) << "seed " << c.seed;
    }
}

TEST(ReplicateStream, FirstOutputs) {
    struct stream_case {
        std::uint64_t seed;
        std::uint64_t b;
        words first;
    };
    const stream_case cases[] = {
        {0x1u, 0x0u, {0xA42F370F4F3E6190, 0x45E571AF977BA0F4, 0x9377F4CD1E203441, 0x2E1831A86AB524C8}},
        {0x1u, 0x1u, {0xC67F6A872F64B6D4, 0x974E9949429AB070, 0xD4BCE1CD5F710A9D, 0xA03E278FE7AFEABC}},
        {0x1u, 0x2u, {0x166E83888EE9E3AE, 0x7D179392696C4E79, 0x8614F510D69CDDCD, 0x3D58180B7E0D2959}},
        {0x3039u, 0x0u, {0x23AD5220FA43DA53, 0x342C9375AD98ADF8, 0x3C6993B5FF6AAC03, 0x3951D95F65CCE5D7}},
        {0x3039u, 0x10000000000u, {0x0CD1836C565D2534, 0x5FD5A0EB50FC11F7, 0x447C287FA7228534, 0x03585B6D963A0017}},
        {0x0u, 0xFFFFFFFFFFFFFFFFu, {0x286502CD2E589B3A, 0xEE97B32860181A43, 0xAB93AD754EB78DD9, 0x3664015359F46A44}},
    };
    for (const stream_case& c : cases) {
        EXPECT_EQ(outputs(replicate_stream(c.seed, c.b), c.first.size()), c.first)
            << "seed " << c.seed << " b " << c.b;
    }
}

TEST(ReplicateStream, DependsOnSeedAndReplicateOnly) {
    // The same (seed, b) gives the same stream whatever was drawn before.
    const words first = outputs(replicate_stream(7, 3), 16);
    xoshiro256ss other = replicate_stream(7, 2);
    for (int i = 0; i < 100; ++i) other.next();
    EXPECT_EQ(outputs(replicate_stream(7, 3), 16), first);

    // Different replicates of a seed, and the same replicate of neighbouring
    // seeds, begin differently: no two of these states or first outputs meet.
    std::set<std::array<std::uint64_t, 4>> states;
    std::set<std::uint64_t> first_outputs;
    std::size_t streams = 0;
    for (std::uint64_t seed = 0; seed < 4; ++seed) {
        for (std::uint64_t b = 0; b < 256; ++b) {
            xoshiro256ss g = replicate_stream(seed, b);
            states.insert(g.s);
            first_outputs.insert(g.next());
            ++streams;
        }
    }
    EXPECT_EQ(states.size(), streams);
    EXPECT_EQ(first_outputs.size(), streams);
    // Nor is a replicate's stream the plain stream of its seed, or of the
    // seed plus b.
    EXPECT_NE(replicate_stream(5, 0).s, xoshiro256ss(5).s);
    EXPECT_NE(replicate_stream(5, 1).s, xoshiro256ss(6).s);
}

TEST(Below, DrawsAsTheReference) {
    struct below_case {
        std::uint64_t seed;
        std::uint64_t b;
        std::uint64_t n;
        std::array<std::uint64_t, 6> draws;
        std::uint64_t then;  // the next output of the stream after the draws
    };
    // The script's count of rejected outputs is at the end of each row: n =
    // 2^63 + 1 rejects about half the products (2^64 mod n = 2^63 - 1).
    const below_case cases[] = {
        {1u, 3u, 0x1u, {0x0u, 0x0u, 0x0u, 0x0u, 0x0u, 0x0u}, 0x0D748AFBC0A3C90Du},  // 0 rejected
        {2u, 3u, 0x3u, {0x1u, 0x0u, 0x0u, 0x2u, 0x1u, 0x2u}, 0x68A1690A796A5EBBu},  // 0 rejected
        {3u, 4u, 0xAu, {0x1u, 0x1u, 0x1u, 0x4u, 0x9u, 0x5u}, 0xF6C56732753A2C9Du},  // 0 rejected
        {4u, 5u, 0x100000001u, {0x934906F0u, 0x62E1692Au, 0x964E762Du, 0xD40F12AFu, 0xC16367FEu, 0xC086FDFEu}, 0xF8D9EE003D09936Bu},  // 0 rejected
        {5u, 6u, 0x8000000000000000u, {0x44D70C367D50A7C0u, 0x43E15382A2D30680u, 0x7B6C9EB199550B31u, 0x8F191B6293E4698u, 0x2374EB19D4052DA2u, 0x535B03820CFB37F7u}, 0x2601DBCCA50B2A94u},  // 0 rejected
        {6u, 7u, 0x8000000000000001u, {0x3F62B6DEE3645543u, 0x25280CDDE2B99347u, 0x54EB0EABF5D54A99u, 0xC0ACB395EAE6682u, 0x1FCEFE1FFF029C9Du, 0x6177615E37245C81u}, 0x3BF647D88BAD3115u},  // 5 rejected
        {7u, 8u, 0xC000000000000000u, {0x114939BC72F55B54u, 0xA5F7C2CB2CACB5B4u, 0x66EEAE61DFC71E2u, 0x66CB38B49C72C0B8u, 0x6BECAC03A5467CCBu, 0xBEEC30341122BA4Fu}, 0xD8D4F0A948A8CD47u},  // 0 rejected
        {8u, 9u, 0xFFFFFFFFFFFFFFFFu, {0xCA4F326A3651236Au, 0xD67657E2B8842430u, 0xB98F40A174D8DE81u, 0x66D706C5757DAC4Fu, 0x7AB29E27203340BFu, 0x8944E0590C65B62Eu}, 0x6812C329166B2FC4u},  // 0 rejected
    };
    for (const below_case& c : cases) {
        xoshiro256ss g = replicate_stream(c.seed, c.b);
        std::array<std::uint64_t, 6> got{};
        for (std::uint64_t& d : got) d = below(g, c.n);
        EXPECT_EQ(got, c.draws) << "n " << c.n;
        EXPECT_EQ(g.next(), c.then) << "n " << c.n;
    }
}

TEST(Below, PowerOfTwoIsTheHighBitsOfOneOutput) {
    // By hand: x * 2^k >> 64 is x >> (64 - k), and nothing is rejected.
    for (int k = 1; k < 64; k += 7) {
        xoshiro256ss g(99);
        xoshiro256ss raw = g;
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(below(g, std::uint64_t{1} << k), raw.next() >> (64 - k)) << "k " << k;
        }
        EXPECT_EQ(g.s, raw.s) << "k " << k;
    }
}

TEST(ResampleTimes, DrawsAsTheReference) {
    struct resample_case {
        std::uint64_t seed;
        std::uint64_t b;
        std::vector<std::int64_t> times;
        std::vector<std::int64_t> drawn;
        std::uint64_t then;  // the next output of the stream after the draws
    };
    const resample_case cases[] = {
        {1u, 0u, {2, 1, 3}, {3, 0, 3}, 0xAC8FAD7CECC43551u},
        {1u, 1u, {2, 1, 3}, {0, 0, 6}, 0xCB30525217326E75u},
        {1u, 2u, {2, 1, 3}, {2, 2, 2}, 0xD9725013D2F29982u},
        {12345u, 7u, {0, 4, 0, 1}, {0, 5, 0, 0}, 0x62913A73D5AFAF74u},
        {99u, 3u, {5, 0, 7, 1, 12, 1, 1, 3}, {5, 0, 5, 1, 16, 1, 1, 1}, 0x28CEBDB511A778CDu},
        {4u, 4u, {0, 0}, {0, 0}, 0xCAE190083462989Bu},
        // Above 10^7 subjects, the draws of tests/tools/binomial_reference.py:
        // one binomial variate a row.
        {1u, 0u, {20000000, 10000000, 0, 1}, {19998949, 10001051, 0, 1}, 0x2E1831A86AB524C8u},
        {2u, 1u, {3, 10000000, 4}, {4, 9999997, 6}, 0x416B0AB13A4737CEu},
        {3u, 2u, {1000000000000, 1000000000000, 1000000000000, 1000000000000, 1000000000000}, {999999585485, 999999524406, 1000000972657, 1000000483931, 999999433521}, 0x4920ECCDCC785EC6u},
        {4u, 3u, {0, 4503599627370496, 0, 4503599627370496, 0}, {0, 4503599667062553, 0, 4503599587678439, 0}, 0x249162ABA40066B4u},
        {5u, 4u, {10000001}, {10000001}, 0x4215CFA6AEE4CDA2u},
        {6u, 5u, {1, 1, 100000000, 1, 1, 0, 7}, {0, 1, 100000003, 2, 0, 0, 5}, 0xB2F7515A2CAA4C6Du},
    };
    for (const resample_case& c : cases) {
        xoshiro256ss g = replicate_stream(c.seed, c.b);
        const std::vector<std::int64_t> drawn = resample_times(g, c.times);
        EXPECT_EQ(drawn, c.drawn) << "seed " << c.seed << " b " << c.b;
        EXPECT_EQ(std::accumulate(drawn.begin(), drawn.end(), std::int64_t{0}),
                  std::accumulate(c.times.begin(), c.times.end(), std::int64_t{0}))
            << "seed " << c.seed << " b " << c.b;
        EXPECT_EQ(g.next(), c.then) << "seed " << c.seed << " b " << c.b;
    }
}

TEST(ResampleTimes, WhatNoDrawCanChange) {
    // By hand: one row with subjects keeps them all; rows of 0 subjects
    // (or a negative number, taken as 0) get none.
    struct fixed_case {
        std::vector<std::int64_t> times;
        std::vector<std::int64_t> drawn;
    };
    const fixed_case cases[] = {
        {{5}, {5}},
        {{0, 3, 0}, {0, 3, 0}},
        {{0, 0, 1}, {0, 0, 1}},
        {{-2, 4}, {0, 4}},
        {{}, {}},
    };
    for (std::uint64_t b = 0; b < 8; ++b) {
        for (const fixed_case& c : cases) {
            xoshiro256ss g = replicate_stream(2026, b);
            EXPECT_EQ(resample_times(g, c.times), c.drawn) << "b " << b << ", " << c.times.size() << " rows";
        }
    }
}

// The row of each draw, found as the description says: the first row
// whose cumulative multiplicity exceeds the draw, by a binary search over
// them; on multiplicities of every shape (rows of 0 subjects among them,
// one row far larger than the rest, many rows of one subject, a number of
// subjects that is a power of 2 or one more or less).
TEST(ResampleTimes, EachDrawInTheRowOfItsSubject) {
    std::vector<std::int64_t> many_ones(300, 1);
    many_ones[150] = 5000;
    std::vector<std::int64_t> ramp;
    for (std::int64_t i = 0; i < 64; ++i) ramp.push_back(i % 5 == 0 ? 0 : i);
    const std::vector<std::vector<std::int64_t>> cases = {
        {1}, {0, 1}, {1, 0}, {7}, {1, 1}, {3, 0, 0, 5}, {1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 2}, {1, 1, 1, 1, 1, 1, 1}, {1000, 1, 1, 1}, {1, 1, 1, 1000},
        {0, 0, 64, 0, 0}, {31, 1, 0, 32}, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29}, many_ones, ramp,
    };
    for (const std::vector<std::int64_t>& times : cases) {
        std::vector<std::uint64_t> ends;
        std::uint64_t subjects = 0;
        for (const std::int64_t t : times) ends.push_back(subjects += static_cast<std::uint64_t>(t));
        for (std::uint64_t b = 0; b < 20; ++b) {
            xoshiro256ss g = replicate_stream(5, b);
            xoshiro256ss h = g;
            std::vector<std::int64_t> expected(times.size(), 0);
            for (std::uint64_t d = 0; d < subjects; ++d) {
                const std::uint64_t u = below(h, subjects);
                ++expected[static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), u) - ends.begin())];
            }
            EXPECT_EQ(resample_times(g, times), expected) << times.size() << " rows, " << subjects << " subjects, b " << b;
            EXPECT_EQ(g.next(), h.next());
        }
    }
}

TEST(ResampleTimes, SumsAndBoundsOverManyReplicates) {
    // Every replicate keeps N subjects; over 2000 replicates of 200
    // subjects in rows of 1, 99 and 100, every row is drawn and none of 0
    // subjects is. Fixed seeds: the figures cannot vary between runs.
    const std::vector<std::int64_t> times = {1, 0, 99, 100, 0};
    std::vector<std::int64_t> total(times.size(), 0);
    for (std::uint64_t b = 0; b < 2000; ++b) {
        xoshiro256ss g = replicate_stream(31, b);
        const std::vector<std::int64_t> drawn = resample_times(g, times);
        ASSERT_EQ(std::accumulate(drawn.begin(), drawn.end(), std::int64_t{0}), 200) << "b " << b;
        for (std::size_t i = 0; i < times.size(); ++i) total[i] += drawn[i];
    }
    EXPECT_EQ(total[1], 0);
    EXPECT_EQ(total[4], 0);
    // Each of the 400000 draws falls in row 0 with probability 1/200: its
    // expected count is 2000 (standard deviation about 45); rows 2 and 3
    // share the rest as 99 to 100 (about 198000 and 200000, sd about 316).
    EXPECT_GT(total[0], 1700);
    EXPECT_LT(total[0], 2300);
    EXPECT_GT(total[2], 196000);
    EXPECT_LT(total[2], 200000);
    EXPECT_GT(total[3], 198000);
    EXPECT_LT(total[3], 202000);
}

// 10^7 subjects are still drawn one by one, 10^7 + 1 by rows: the first
// as the binary search over the rows' ends gives each draw, the second as
// the binomial variates, each row's from the subjects left.
TEST(ResampleTimes, DrawsSubjectsUpToTheLimitAndRowsAbove) {
    const std::int64_t limit = static_cast<std::int64_t>(resampling_draw_limit);
    {
        const std::vector<std::int64_t> times = {limit - 3, 0, 3};
        xoshiro256ss g = replicate_stream(8, 1);
        xoshiro256ss h = g;
        std::vector<std::int64_t> expected = {0, 0, 0};
        for (std::int64_t d = 0; d < limit; ++d) ++expected[below(h, resampling_draw_limit) < resampling_draw_limit - 3 ? 0 : 2];
        EXPECT_EQ(resample_times(g, times), expected);
        EXPECT_EQ(g.next(), h.next());
    }
    {
        const std::vector<std::int64_t> times = {limit - 2, 0, 3};
        xoshiro256ss g = replicate_stream(8, 1);
        xoshiro256ss h = g;
        const std::uint64_t n = resampling_draw_limit + 1;
        const std::uint64_t first = binomial_draw(h, n, n - 3, n);
        const std::vector<std::int64_t> expected = {static_cast<std::int64_t>(first), 0,
                                                    static_cast<std::int64_t>(n - first)};
        EXPECT_EQ(resample_times(g, times), expected);
        EXPECT_EQ(g.next(), h.next());
    }
}

// Over many replicates of a table of 6 * 10^7 subjects, the multiplicities
// drawn keep N, give nothing to the rows of none, and have the moments of
// the multinomial distribution: E x_i = N p_i, var x_i = N p_i (1 - p_i),
// corr(x_i, x_j) = -sqrt(p_i p_j / ((1 - p_i) (1 - p_j))), p_i = times_i / N.
// Fixed seeds: the figures cannot vary between runs. Each bound is 5
// standard errors of its statistic over the 20000 replicates, from the
// binomial's kurtosis 3 + (1 - 6 p q) / (N p q) for the variance and
// 1 / sqrt(B) for a correlation.
TEST(ResampleTimes, ManySubjectsHaveTheMultinomialMoments) {
    const std::vector<std::int64_t> times = {30'000'000, 0, 1, 20'000'000, 9'999'996, 3, 0};
    const std::size_t rows = times.size();
    const double n = 60'000'000;
    const int replicates = 20000;
    std::vector<double> sum(rows, 0), squares(rows, 0);
    double cross = 0;  // rows 0 and 3
    for (int b = 0; b < replicates; ++b) {
        xoshiro256ss g = replicate_stream(41, static_cast<std::uint64_t>(b));
        const std::vector<std::int64_t> drawn = resample_times(g, times);
        ASSERT_EQ(std::accumulate(drawn.begin(), drawn.end(), std::int64_t{0}), 60'000'000) << "b " << b;
        for (std::size_t i = 0; i < rows; ++i) {
            if (times[i] == 0) {
                ASSERT_EQ(drawn[i], 0) << "b " << b << " row " << i;
            }
            sum[i] += static_cast<double>(drawn[i]);
            squares[i] += static_cast<double>(drawn[i]) * static_cast<double>(drawn[i]);
        }
        cross += static_cast<double>(drawn[0]) * static_cast<double>(drawn[3]);
    }
    const double b = replicates;
    std::vector<double> mean(rows), variance(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        mean[i] = sum[i] / b;
        variance[i] = (squares[i] - b * mean[i] * mean[i]) / (b - 1);
        if (times[i] == 0) continue;
        const double p = static_cast<double>(times[i]) / n;
        const double expected_variance = n * p * (1 - p);
        EXPECT_NEAR(mean[i], n * p, 5 * std::sqrt(expected_variance / b)) << "row " << i;
        const double kurtosis = 3 + (1 - 6 * p * (1 - p)) / expected_variance;
        EXPECT_NEAR(variance[i] / expected_variance, 1, 5 * std::sqrt((kurtosis - 1) / b)) << "row " << i;
    }
    const double p0 = 0.5;
    const double p3 = 1.0 / 3;
    const double correlation = (cross / b - mean[0] * mean[3]) * b / (b - 1) / std::sqrt(variance[0] * variance[3]);
    EXPECT_NEAR(correlation, -std::sqrt(p0 * p3 / ((1 - p0) * (1 - p3))), 5 / std::sqrt(b));
}

}  // namespace
