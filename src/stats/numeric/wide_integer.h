// SPDX-License-Identifier: Apache-2.0
// Whole numbers past 64 bits and their nearest doubles. Counts, subjects
// and ratings stay at or below 2^54 (a crosstab's 2^53 subjects have 2^54
// ratings), so that squares and products of two of them, and their sums,
// fit 128 bits. A few sums have terms that are products of three
// (T^3, sum_j t_j (T - t_j) (T - 2 t_j), T sum_j t_j x_ij - n_i sum_j t_j^2):
// such a product stays below 2^163 and a sum of 2^16 of them below 2^180,
// well inside the 2^191 that 192 bits in two's complement hold. Each sum is
// formed exactly and rounded to a double once.
#pragma once

#include <cmath>
#include <cstdint>

// A whole number of 128 bits as the nearest double: through 64 bits when it
// fits, which gives the same double without the slower conversion.
inline double to_double(__int128 v) {
    constexpr __int128 low = INT64_MIN;
    constexpr __int128 high = INT64_MAX;
    return v >= low && v <= high ? static_cast<double>(static_cast<std::int64_t>(v)) : static_cast<double>(v);
}

// Whole numbers of 192 bits.
struct wide_integer {
    std::uint64_t word[3] = {0, 0, 0};  // two's complement, the lowest word first
};

// -x of the three words of x, in two's complement: ~x + 1.
inline void negate(std::uint64_t (&words)[3]) {
    unsigned carry = 1;
    for (std::uint64_t& w : words) {
        w = ~w + carry;
        carry = carry != 0 && w == 0 ? 1 : 0;
    }
}

// Adds a x b to `sum`; |a| below 2^127, |b| below 2^63.
inline void add_product(wide_integer& sum, __int128 a, std::int64_t b) {
    using u128 = unsigned __int128;
    const bool negative = (a < 0) != (b < 0);
    const u128 ua = a < 0 ? -static_cast<u128>(a) : static_cast<u128>(a);
    const std::uint64_t ub = b < 0 ? -static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
    const u128 low = static_cast<u128>(static_cast<std::uint64_t>(ua)) * ub;
    const u128 high = static_cast<u128>(static_cast<std::uint64_t>(ua >> 64)) * ub + (low >> 64);
    std::uint64_t term[3] = {static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high),
                             static_cast<std::uint64_t>(high >> 64)};
    if (negative) negate(term);
    unsigned carry = 0;
    for (int i = 0; i < 3; ++i) {
        const u128 s = static_cast<u128>(sum.word[i]) + term[i] + carry;
        sum.word[i] = static_cast<std::uint64_t>(s);
        carry = static_cast<unsigned>(s >> 64);
    }
}

// a x b as a whole number of 192 bits.
inline wide_integer wide_product(__int128 a, std::int64_t b) {
    wide_integer p;
    add_product(p, a, b);
    return p;
}

// The double nearest to `v` (ties to even, as every conversion here).
inline double to_double(const wide_integer& v) {
    using u128 = unsigned __int128;
    const bool negative = (v.word[2] >> 63) != 0;
    std::uint64_t m[3] = {v.word[0], v.word[1], v.word[2]};
    if (negative) negate(m);
    double magnitude = 0;
    if (m[2] == 0) {
        magnitude = static_cast<double>((static_cast<u128>(m[1]) << 64) | m[0]);
    } else {
        // The top 128 bits hold 65 significant bits or more: the lowest
        // word only decides a tie, as one bit far below the last kept.
        const u128 top = (static_cast<u128>(m[2]) << 64) | m[1] | (m[0] != 0 ? 1u : 0u);
        magnitude = std::ldexp(static_cast<double>(top), 64);
    }
    return negative ? -magnitude : magnitude;
}

// a b - c d as the nearest double, for 0 <= c <= a <= 2^54 and
// 0 <= b <= a c, 0 <= d <= a^2 (a total of ratings, one row's ratings, and
// sums of products of their counts): each product is at most a^3, so in
// 128 bits while a is at most 2^42, in 192 beyond.
inline double exact_difference(std::int64_t a, __int128 b, std::int64_t c, __int128 d) {
    constexpr std::int64_t narrow = std::int64_t{1} << 42;
    if (a <= narrow) return to_double(a * b - c * d);
    wide_integer sum = wide_product(b, a);
    add_product(sum, d, -c);
    return to_double(sum);
}
