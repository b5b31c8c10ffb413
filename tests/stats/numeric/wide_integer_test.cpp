// SPDX-License-Identifier: Apache-2.0
// Sums of products past 128 bits and their nearest doubles. Expected
// values are sums of powers of two, whose nearest double is known: a
// double holds 53 significant bits, so 2^162 + 2^109 lies halfway between
// 2^162 and 2^162 + 2^110 (a tie, to the even 2^162), and anything above
// that halfway point rounds up.
#include "stats/numeric/wide_integer.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

namespace {

constexpr __int128 power(int e) { return static_cast<__int128>(1) << e; }

struct product_case {
    const char* name;
    __int128 a;
    std::int64_t b;
    double expected;
};

TEST(WideInteger, ProductsAsTheNearestDouble) {
    const product_case cases[] = {
        {"small", 6, 7, 42},
        {"negative a", -6, 7, -42},
        {"negative b", 6, -7, -42},
        {"both negative", -6, -7, 42},
        {"below 2^128", power(100), std::int64_t{1} << 27, std::ldexp(1.0, 127)},
        // 2^162 + 2^109 exactly: a tie, to the even 2^162.
        {"a tie", power(100) + power(47), std::int64_t{1} << 62, std::ldexp(1.0, 162)},
        // 2^162 + 2^109 + 2^62: above the tie, only the lowest word says so.
        {"above a tie by the lowest word", power(100) + power(47) + 1, std::int64_t{1} << 62,
         std::ldexp(1.0, 162) + std::ldexp(1.0, 110)},
        {"negative above a tie", -(power(100) + power(47) + 1), std::int64_t{1} << 62,
         -(std::ldexp(1.0, 162) + std::ldexp(1.0, 110))},
        // (2^126 - 1) (2^63 - 1) = 2^189 - 2^126 - 2^63 + 1: rounds to 2^189.
        {"the largest operands", power(126) - 1, INT64_MAX, std::ldexp(1.0, 189)},
    };
    for (const product_case& c : cases) {
        EXPECT_EQ(to_double(wide_product(c.a, c.b)), c.expected) << c.name;
    }
}

TEST(WideInteger, SumsCarryAndBorrowAcrossWords) {
    // 2^180 - 2^180 + 3 = 3: a sum whose terms pass 128 bits and cancel.
    wide_integer sum;
    add_product(sum, power(120), std::int64_t{1} << 60);
    add_product(sum, power(120), -(std::int64_t{1} << 60));
    add_product(sum, 3, 1);
    EXPECT_EQ(to_double(sum), 3.0);
    // 2 x 2^64 (2^63 - 1) + 2^65 = 2^128: the carry out of the middle word.
    wide_integer carried = wide_product(power(64), INT64_MAX);
    add_product(carried, power(64), INT64_MAX);
    add_product(carried, power(64), 2);
    EXPECT_EQ(to_double(carried), std::ldexp(1.0, 128));
    // -1 in 192 bits.
    EXPECT_EQ(to_double(wide_product(-1, 1)), -1.0);
}

TEST(WideInteger, ExactDifferenceOnBothSidesOf2To42) {
    // a (a c - 1) - c (a^2 - 1) = c - a, its products near a^2 c: in 128
    // bits for a = 2^42, past them for a = 2^50.
    for (const auto& [a, c] : {std::pair<std::int64_t, std::int64_t>{std::int64_t{1} << 42, 3},
                               {std::int64_t{1} << 50, (std::int64_t{1} << 49) + 1}}) {
        const __int128 b = static_cast<__int128>(a) * c - 1;
        const __int128 d = static_cast<__int128>(a) * a - 1;
        EXPECT_EQ(exact_difference(a, b, c, d), static_cast<double>(c - a)) << a;
    }
}

}  // namespace
