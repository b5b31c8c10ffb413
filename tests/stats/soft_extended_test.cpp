// SPDX-License-Identifier: Apache-2.0
// The software extended type against the x87 itself, bit for bit: millions
// of random operands of every operation (a fixed seed) and crafted ones
// (exact ties, short significands, signed zeros, the edges of the range).
#include "stats/soft_extended.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

namespace {

constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
constexpr int random_count = 1'000'000;  // operands of each random test

x87_bits bits_of(long double value) {
    unsigned char raw[sizeof(long double)];
    std::memcpy(raw, &value, sizeof raw);
    x87_bits b;
    std::memcpy(&b.significand, raw, 8);
    std::memcpy(&b.sign_exponent, raw + 8, 2);
    return b;
}

long double native(x87_bits b) {
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &b.significand, 8);
    std::memcpy(raw + 8, &b.sign_exponent, 2);
    long double value;
    std::memcpy(&value, raw, sizeof value);
    return value;
}

std::string hex(x87_bits b) {
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016" PRIx64, b.sign_exponent, b.significand);
    return text;
}

x87_bits make(bool negative, int exponent, std::uint64_t significand) {
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + 16383))};
}

// Operands drawn from a fixed seed: mostly finite values with random, short
// (few leading bits, the rest zero, where ties live) or nearly-all-ones
// significands, in the range the statistics reach, near the format's edges
// and among the special values.
struct operands {
    std::mt19937_64 rng{20261223};

    std::uint64_t bits() { return rng(); }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool coin() { return (rng() & 1) != 0; }

    std::uint64_t significand() {
        switch (uniform(0, 5)) {
            case 0:
            case 1: return bits() | top_bit;
            case 2:
            case 3: {
                const int keep = uniform(1, 64);
                const std::uint64_t mask = keep == 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> keep);
                return (bits() | top_bit) & mask;
            }
            case 4: return top_bit | (bits() & 7);
            default: return ~std::uint64_t{0} - (bits() & 7);
        }
    }

    // A finite, normal value with exponent in [lo, hi].
    x87_bits finite(int lo, int hi) { return make(coin(), uniform(lo, hi), significand()); }

    x87_bits special() {
        const bool negative = coin();
        const std::uint16_t sign = negative ? 0x8000 : 0;
        switch (uniform(0, 6)) {
            case 0: return {0, sign};                                        // zero
            case 1: return {top_bit, static_cast<std::uint16_t>(sign | 0x7fff)};  // infinity
            case 2: return {top_bit | (std::uint64_t{1} << 62) | (bits() >> uniform(2, 63)),
                            static_cast<std::uint16_t>(sign | 0x7fff)};      // quiet NaN
            case 3: return {top_bit | ((bits() >> 2) | 1), static_cast<std::uint16_t>(sign | 0x7fff)};  // signalling
            case 4: return {significand() >> uniform(1, 63), sign};           // denormal
            case 5: return make(negative, uniform(-16382, -16300), significand());  // smallest normals
            default: return make(negative, uniform(16300, 16383), significand());   // largest
        }
    }

    // Mostly the statistics' range, some edges and specials.
    x87_bits any() {
        const int pick = uniform(0, 19);
        if (pick < 14) return finite(-300, 300);
        if (pick < 16) return finite(-16382, 16383);
        return special();
    }

    // A second operand for an operation with `a`: `kind` 0 for a sum (close
    // exponents, where bits are lost and cancel), 1 for a product and 2 for
    // a quotient (results near overflow and in the denormal range).
    x87_bits partner(x87_bits a, int kind) {
        const int ea = (a.sign_exponent & 0x7fff) - 16383;
        const int pick = uniform(0, 19);
        if (pick < 10 && (a.sign_exponent & 0x7fff) != 0 && (a.sign_exponent & 0x7fff) != 0x7fff) {
            if (kind == 0) return finite(std::max(-16382, ea - 70), std::min(16383, ea + 70));
            const int target = coin() ? uniform(16375, 16390) : uniform(-16450, -16375);
            const int eb = kind == 1 ? target - ea : ea - target;
            if (eb >= -16382 && eb <= 16383) return make(coin(), eb, significand());
        }
        return any();
    }
};

struct mismatches {
    const char* what;
    int count = 0;
    void add(const std::string& detail) {
        if (++count <= 5) ADD_FAILURE() << what << ": " << detail;
    }
    ~mismatches() { EXPECT_EQ(count, 0) << what; }
};

using binary_native = std::function<long double(long double, long double)>;
using binary_soft = std::function<soft_extended(soft_extended, soft_extended)>;

void check_binary(mismatches& m, x87_bits a, x87_bits b, const binary_native& nat, const binary_soft& soft) {
    const x87_bits want = bits_of(nat(native(a), native(b)));
    const x87_bits got = to_x87_bits(soft(from_x87_bits(a), from_x87_bits(b)));
    if (!(want == got)) m.add(hex(a) + " , " + hex(b) + " -> x87 " + hex(want) + ", soft " + hex(got));
}

struct binary_operation {
    const char* name;
    int kind;  // for operands::partner
    binary_native nat;
    binary_soft soft;
};

const std::vector<binary_operation>& binary_operations() {
    static const std::vector<binary_operation> ops = {
        {"+", 0, [](long double a, long double b) { return a + b; },
         [](soft_extended a, soft_extended b) { return a + b; }},
        {"-", 0, [](long double a, long double b) { return a - b; },
         [](soft_extended a, soft_extended b) { return a - b; }},
        {"*", 1, [](long double a, long double b) { return a * b; },
         [](soft_extended a, soft_extended b) { return a * b; }},
        {"/", 2, [](long double a, long double b) { return a / b; },
         [](soft_extended a, soft_extended b) { return a / b; }},
    };
    return ops;
}

TEST(SoftExtended, RandomArithmeticMatchesTheX87) {
    for (const auto& op : binary_operations()) {
        operands g;
        mismatches m{op.name};
        for (int i = 0; i < random_count; ++i) {
            const x87_bits a = g.any();
            const x87_bits b = g.partner(a, op.kind);
            if (g.coin()) {
                check_binary(m, a, b, op.nat, op.soft);
            } else {
                check_binary(m, b, a, op.nat, op.soft);
            }
        }
    }
}

TEST(SoftExtended, RandomSquareRootsMatchTheX87) {
    operands g;
    mismatches m{"square root"};
    for (int i = 0; i < random_count; ++i) {
        const x87_bits a = g.any();
        const x87_bits want = bits_of(sqrtl(native(a)));
        const x87_bits got = to_x87_bits(square_root(from_x87_bits(a)));
        if (!(want == got)) m.add(hex(a) + " -> x87 " + hex(want) + ", soft " + hex(got));
    }
}

}  // namespace

#else

TEST(SoftExtended, NeedsTheX87ToCompareWith) { GTEST_SKIP() << "long double is not the x87 format here"; }

#endif
