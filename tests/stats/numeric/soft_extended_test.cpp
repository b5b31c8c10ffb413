// SPDX-License-Identifier: Apache-2.0
// The software extended type against the x87 itself, bit for bit: millions
// of random operands of every operation (a fixed seed) and crafted ones
// (exact ties, short significands, signed zeros, the edges of the range).
#include "stats/numeric/soft_extended.h"

#include <bit>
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
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

namespace {

// Runs the same operand bits through the processor's long double and through soft_extended, then
// compares the results as bit patterns, so that signed zeros and NaN payloads count too. The
// operands struct draws the random inputs; native() and from_x87_bits() turn one x87_bits into the
// two forms, and bits_of() and to_x87_bits() bring the results back. Differences go to a
// mismatches object, which fails the test when it leaves scope. The comparisons are built only
// where long double has a 64-bit significand on x86-64; elsewhere a single skipped test stands in.
constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
constexpr int random_count = 1'000'000;  // operands of each random test
// The exponents of the extended values the statistics reach (2^-600 to
// 2^100, see soft_extended.h), with a margin.
constexpr int reach_low = -660;
// Crafted cases subtract up to 65 from exponents in this range; -660 - 65 = -725 is still far
// above the smallest normal exponent, -16382.
constexpr int reach_high = 160;

// A long double takes 16 bytes here but its value fills only the first 10: 8 of significand, then
// 2 of sign and exponent. The other 6 are padding with no defined content, so comparing whole
// objects could report differences that do not exist.
x87_bits bits_of(long double value) {
    unsigned char raw[sizeof(long double)];
    std::memcpy(raw, &value, sizeof raw);
    x87_bits b;
    std::memcpy(&b.significand, raw, 8);
    std::memcpy(&b.sign_exponent, raw + 8, 2);
    return b;
}

// The inverse of bits_of(). Copying bytes, not computing a value, lets any pattern through,
// including denormals and signalling NaNs. The buffer starts zeroed so that the padding is
// defined.
long double native(x87_bits b) {
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &b.significand, 8);
    std::memcpy(raw + 8, &b.sign_exponent, 2);
    long double value;
    std::memcpy(&value, raw, sizeof value);
    return value;
}

// Sign and exponent field first, then the significand: 1 prints as 3fff:8000000000000000.
std::string hex(x87_bits b) {
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016" PRIx64, b.sign_exponent, b.significand);
    return text;
}

// Takes the unbiased exponent and adds the bias 16383, so make(false, 0, top_bit) has the field
// 0x3fff and is 1. Exponents -16382 to 16383 give the fields 1 to 0x7ffe of normal numbers. The
// significand goes in as it is: the format stores its leading bit explicitly, so the caller must
// set bit 63 for a normal value.
x87_bits make(bool negative, int exponent, std::uint64_t significand) {
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + 16383))};
}

// Operands drawn from a fixed seed: mostly finite values with random, short
// (few leading bits, the rest zero, where ties live) or nearly-all-ones
// significands, in the range the statistics reach, near the format's edges
// and among the special values.
struct operands {
    // Each default-constructed object starts from the same seed, so a test's operands do not
    // depend on which tests ran before it. The standard fixes the engine's output but not how
    // uniform_int_distribution maps it, so another standard library may draw other operands.
    std::mt19937_64 rng{20261223};

    std::uint64_t bits() { return rng(); }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool coin() { return (rng() & 1) != 0; }

    // Bit 63 is set on every path, which lets finite() pass the result straight to make() and
    // special() shift it down into a denormal.
    std::uint64_t significand() {
        switch (uniform(0, 5)) {
            case 0:
            case 1: return bits() | top_bit;
            case 2:
            case 3: {
                const int keep = uniform(1, 64);
                // Keeps the leading `keep` bits: for keep = 3 the mask is 0xe000000000000000. 64
                // has its own branch because shifting a 64-bit value by 64 is undefined.
                const std::uint64_t mask = keep == 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> keep);
                return (bits() | top_bit) & mask;
            }
            // One to seven units above a power of two, or the power itself; the default branch is
            // the mirror image just below the next one, where rounding up carries into the
            // exponent.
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
            // Bit 62 marks a NaN as quiet. The varying shift gives payloads of many lengths.
            case 2: return {top_bit | (std::uint64_t{1} << 62) | (bits() >> uniform(2, 63)),
                            static_cast<std::uint16_t>(sign | 0x7fff)};      // quiet NaN
            // Shifting by 2 leaves bit 62 clear, which makes the NaN signalling. The final | 1
            // keeps the fraction from being zero, since that pattern would be an infinity.
            case 3: return {top_bit | ((bits() >> 2) | 1), static_cast<std::uint16_t>(sign | 0x7fff)};  // signalling
            // A shift of 1 to 63 clears bit 63 but leaves at least one bit set, so with exponent
            // field 0 this is a denormal and not a zero.
            case 4: return {significand() >> uniform(1, 63), sign};           // denormal
            case 5: return make(negative, uniform(-16382, -16300), significand());  // smallest normals
            default: return make(negative, uniform(16300, 16383), significand());   // largest
        }
    }

    // Mostly the statistics' range, some edges and specials.
    x87_bits any() {
        // Of 20 picks, 14 fall in the statistics' range, 2 anywhere among the normal exponents and
        // 4 among the special values.
        const int pick = uniform(0, 19);
        if (pick < 14) return finite(reach_low, reach_high);
        if (pick < 16) return finite(-16382, 16383);
        return special();
    }

    // A second operand for an operation with `a`: `kind` 0 for a sum (close
    // exponents, where bits are lost and cancel), 1 for a product and 2 for
    // a quotient (results near overflow and in the denormal range).
    x87_bits partner(x87_bits a, int kind) {
        const int ea = (a.sign_exponent & 0x7fff) - 16383;
        const int pick = uniform(0, 19);
        // Half the picks are aimed at `a`. Zeros, denormals, infinities and NaNs have no usable
        // exponent to aim from, so they fall through to any().
        if (pick < 10 && (a.sign_exponent & 0x7fff) != 0 && (a.sign_exponent & 0x7fff) != 0x7fff) {
            // 70 is more than the 64 significand bits, so the smaller operand can also lie
            // entirely below the last bit of the larger and affect nothing but the rounding. The
            // clamps keep the exponent normal.
            if (kind == 0) return finite(std::max(-16382, ea - 70), std::min(16383, ea + 70));
            // Picks the exponent of the result and solves for b: ea + eb = target for a product,
            // ea - eb = target for a quotient. With ea = 100 and target = 16380 a product needs eb
            // = 16280. If the caller swaps a quotient's operands the exponent becomes -target,
            // which is near the opposite end of the range.
            const int target = coin() ? uniform(16375, 16390) : uniform(-16450, -16375);
            const int eb = kind == 1 ? target - ea : ea - target;
            // The partner may be out of reach: ea = -500 and target = 16380 would need eb = 16880,
            // above 16383, so any() is used instead.
            if (eb >= -16382 && eb <= 16383) return make(coin(), eb, significand());
        }
        return any();
    }
};

// Counts every difference but prints the first five, so a broken operation does not flood the log
// with a million lines. The destructor makes the final check, so an object must live until its
// loop is done and is passed by reference: a copy would report again. `what` is not owned and must
// outlive the object.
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

// Whether `v` is held as its x87 bits read back: a result that only encodes
// like the x87's (a finite value whose exponent reads as an infinity's, for
// one) would go wrong in the next operation.
bool canonical(soft_extended v) {
    const soft_extended w = from_x87_bits(to_x87_bits(v));
    if (v.cls != w.cls || v.negative != w.negative) return false;
    // A zero is settled by its class and sign; whatever its other fields hold is ignored. Likewise
    // the exponent is compared below for finite values alone, as infinities and NaNs have none
    // that matters.
    if (v.cls == soft_extended::kind::zero) return true;
    return v.significand == w.significand && (v.cls != soft_extended::kind::finite || v.exponent == w.exponent);
}

// Makes two separate checks on one pair: the encoded result must equal the x87's, and the soft
// value must survive a round trip through its bits. One pair can therefore add two mismatches.
void check_binary(mismatches& m, x87_bits a, x87_bits b, const binary_native& nat, const binary_soft& soft) {
    const x87_bits want = bits_of(nat(native(a), native(b)));
    const soft_extended result = soft(from_x87_bits(a), from_x87_bits(b));
    const x87_bits got = to_x87_bits(result);
    if (!(want == got)) m.add(hex(a) + " , " + hex(b) + " -> x87 " + hex(want) + ", soft " + hex(got));
    if (!canonical(result)) m.add(hex(a) + " , " + hex(b) + ": not held as " + hex(got));
}

struct binary_operation {
    const char* name;
    int kind;  // for operands::partner
    binary_native nat;
    binary_soft soft;
};

const std::vector<binary_operation>& binary_operations() {
    // The order is relied on: crafted_case::op indexes this list, with 0 for +, 1 for -, 2 for *
    // and 3 for /. It is built once, on the first call, so the returned reference stays valid.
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
            // partner() shapes b around a, so without the swap the shaped operand would always be
            // on the right. Order matters for - and /, and can decide which NaN comes out when
            // both operands are NaNs.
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
        // any() draws both signs, so many operands are negative, and what the root gives for them
        // has to agree bit for bit as well.
        const x87_bits a = g.any();
        const x87_bits want = bits_of(sqrtl(native(a)));
        const soft_extended result = square_root(from_x87_bits(a));
        const x87_bits got = to_x87_bits(result);
        if (!(want == got)) m.add(hex(a) + " -> x87 " + hex(want) + ", soft " + hex(got));
        if (!canonical(result)) m.add(hex(a) + ": not held as " + hex(got));
    }
}

// Conversions to float and double: values inside each format's range, at its
// top (overflow), in and around its subnormals, and exact ties of the
// rounding (precision + 1 significant bits, the last one set).
x87_bits near_format(operands& g, int precision, int min_exponent, int max_exponent) {
    switch (g.uniform(0, 5)) {
        case 0: return g.finite(min_exponent, max_exponent);
        // Reaches two binades past the format's largest exponent, where the conversion must
        // overflow.
        case 1: return g.finite(max_exponent - 2, max_exponent + 2);
        // For float this runs from 2^-153 up to 2^-125. The smallest subnormal is 2^-149, so
        // results include subnormals, values that round up to the smallest one and values that
        // vanish to zero.
        case 2: return g.finite(min_exponent - precision - 3, min_exponent + 1);
        case 3: {
            // The first bit the target format drops. For float, precision 24 makes it bit 39:
            // `kept` clears bits 0 to 39, and setting bit 39 again leaves exactly half a unit in
            // the last place for a normal result. For double it is bit 10.
            const std::uint64_t tie = std::uint64_t{1} << (63 - precision);
            const std::uint64_t kept = (g.bits() | top_bit) & ~((tie << 1) - 1);
            return make(g.coin(), g.uniform(min_exponent - precision, max_exponent), kept | tie);
        }
        case 4: return g.special();
        default: return g.any();
    }
}

TEST(SoftExtended, ConversionsToFloatAndDoubleMatchTheX87) {
    operands g;
    mismatches to_float{"to float"};
    mismatches to_double{"to double"};
    for (int i = 0; i < random_count; ++i) {
        const x87_bits a = near_format(g, 24, -126, 127);
        // The native cast goes from long double straight to float. A detour through double would
        // round twice and could differ in the last bit. Patterns are compared because a NaN is not
        // equal to itself.
        const std::uint32_t want = std::bit_cast<std::uint32_t>(static_cast<float>(native(a)));
        const std::uint32_t got = std::bit_cast<std::uint32_t>(static_cast<float>(from_x87_bits(a)));
        if (want != got) to_float.add(hex(a) + " -> x87 " + std::to_string(want) + ", soft " + std::to_string(got));
        const x87_bits b = near_format(g, 53, -1022, 1023);
        const std::uint64_t want_d = std::bit_cast<std::uint64_t>(static_cast<double>(native(b)));
        const std::uint64_t got_d = std::bit_cast<std::uint64_t>(static_cast<double>(from_x87_bits(b)));
        if (want_d != got_d) to_double.add(hex(b) + " -> x87 " + std::to_string(want_d) + ", soft " + std::to_string(got_d));
    }
}

TEST(SoftExtended, ConversionsFromFloatDoubleAndIntegersMatchTheX87) {
    operands g;
    mismatches from_float{"from float"};
    mismatches from_double{"from double"};
    mismatches from_integer{"from integer"};
    for (int i = 0; i < random_count; ++i) {
        // Every kind of bit pattern: normal, subnormal, zero, infinity, NaN.
        const std::uint64_t r = g.bits();
        // Half the draws are plain random bits, where the exponent field is all zeros or all ones
        // just once in 128. The other half force one of these two fields while keeping sign and
        // fraction, so subnormals and NaNs come up often.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(g.coin() ? r : (r & 0x807fffffu) | (g.coin() ? 0 : 0x7f800000u)));
        if (!(bits_of(f) == to_x87_bits(soft_extended(f)))) from_float.add(std::to_string(std::bit_cast<std::uint32_t>(f)));
        const std::uint64_t s = g.bits();
        const std::uint64_t exponent_field = g.coin() ? 0 : 0x7ff0000000000000u;
        const double d = std::bit_cast<double>(g.coin() ? s : (s & 0x800fffffffffffffu) | exponent_field);
        if (!(bits_of(d) == to_x87_bits(soft_extended(d)))) from_double.add(std::to_string(std::bit_cast<std::uint64_t>(d)));
        // Integers of every length.
        const std::int64_t n = static_cast<std::int64_t>(g.bits() >> g.uniform(0, 63)) * (g.coin() ? 1 : -1);
        if (!(bits_of(static_cast<long double>(n)) == to_x87_bits(soft_extended(n)))) from_integer.add(std::to_string(n));
        // Narrowing keeps the low bits, so a bit 31 that was an ordinary digit becomes the sign:
        // 2^31 turns into -2^31. The narrower conversions thus see both signs as well.
        const std::int32_t n32 = static_cast<std::int32_t>(n);
        if (!(bits_of(static_cast<long double>(n32)) == to_x87_bits(soft_extended(n32)))) from_integer.add(std::to_string(n32));
        const std::int16_t n16 = static_cast<std::int16_t>(n);
        if (!(bits_of(static_cast<long double>(n16)) == to_x87_bits(soft_extended(n16)))) from_integer.add(std::to_string(n16));
    }
    // The minimum is -2^63, whose magnitude does not fit in a signed 64-bit integer, so a
    // conversion cannot simply negate it.
    for (std::int64_t n : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                           std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}}) {
        if (!(bits_of(static_cast<long double>(n)) == to_x87_bits(soft_extended(n)))) from_integer.add(std::to_string(n));
    }
    // Needs all 64 significand bits and is still exact. Read as signed, the same bits would be -1,
    // so this also checks that the unsigned type is respected.
    const std::uint64_t u = std::numeric_limits<std::uint64_t>::max();
    if (!(bits_of(static_cast<long double>(u)) == to_x87_bits(soft_extended(u)))) from_integer.add("2^64 - 1");
}

// The x87's own truncating stores, which give the "integer indefinite" for a
// value out of range (a C++ cast of such a value is undefined).
std::int64_t x87_truncate_64(long double v) {
    std::int64_t r;
    // fisttp truncates whatever rounding mode is set, and it pops the register stack; the "st"
    // clobber tells the compiler that its input is gone.
    __asm__("fisttpll %0" : "=m"(r) : "t"(v) : "st");
    return r;
}

// Not the low half of the 64-bit store: 2^32 + 1 is out of range here and gives -2^31, not 1.
std::int32_t x87_truncate_32(long double v) {
    std::int32_t r;
    __asm__("fisttpl %0" : "=m"(r) : "t"(v) : "st");
    return r;
}

TEST(SoftExtended, ConversionsToIntegersMatchTheX87) {
    operands g;
    mismatches m{"to integer"};
    auto check = [&m](x87_bits a) {
        const soft_extended s = from_x87_bits(a);
        if (x87_truncate_64(native(a)) != static_cast<std::int64_t>(s)) m.add("64 bits: " + hex(a));
        if (x87_truncate_32(native(a)) != static_cast<std::int32_t>(s)) m.add("32 bits: " + hex(a));
    };
    // Exponents -3 to 66 run from fractions that truncate to 0 to values past both integer ranges;
    // any() adds NaNs, infinities and far larger values.
    for (int i = 0; i < random_count; ++i) check(g.coin() ? g.finite(-3, 66) : g.any());
    // Halves, the ends of both integer ranges and one past them.
    for (const long double v : {0.5L, 1.5L, 2.5L, 0x1p31L, 0x1p31L - 1, 0x1p31L - 0.5L, 0x1p63L, 0x1p63L - 1, 0x1p64L, 0.0L}) {
        check(bits_of(v));
        // The ranges are lopsided: -2^63 fits and 2^63 does not, yet both must give the minimum,
        // one as its value and the other as the out-of-range result.
        check(bits_of(-v));
    }
}

TEST(SoftExtended, ComparisonsAndNegationMatchTheX87) {
    operands g;
    mismatches m{"comparison"};
    for (int i = 0; i < random_count; ++i) {
        const x87_bits a = g.any();
        const int pick = g.uniform(0, 3);
        // Equal values, the other zero, an opposite sign, or a close value.
        x87_bits b = pick == 0 ? a : g.partner(a, 0);
        if (pick == 1) b.sign_exponent ^= 0x8000;
        const long double x = native(a), y = native(b);
        const soft_extended s = from_x87_bits(a), t = from_x87_bits(b);
        // All six operators are checked because none can be derived from another by negation once
        // a NaN is involved: then x < y and x >= y are both false, and only != is true.
        const bool want[] = {x < y, x <= y, x > y, x >= y, x == y, x != y};
        const bool got[] = {s < t, s <= t, s > t, s >= t, s == t, s != t};
        if (std::memcmp(want, got, sizeof want) != 0) m.add(hex(a) + " vs " + hex(b));
        // Compared as bits, since by value -0 equals 0 and a NaN would never match.
        if (!(bits_of(-x) == to_x87_bits(-s))) m.add("negation of " + hex(a));
    }
}

// The special values and the edges of the format, every one with every one.
std::vector<x87_bits> edge_values() {
    // Fifteen patterns with each sign make 30 values, so the test below runs 900 ordered pairs for
    // each operation, including NaN against NaN with different payloads.
    std::vector<x87_bits> values;
    for (std::uint16_t sign : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
        const std::uint16_t top = static_cast<std::uint16_t>(sign | 0x7fff);
        for (x87_bits v : std::initializer_list<x87_bits>{
                 {0, sign},                                       // zero
                 {1, sign},                                       // smallest denormal
                 {top_bit - 1, sign},                             // largest denormal
                 {top_bit, static_cast<std::uint16_t>(sign | 1)},  // smallest normal
                 {top_bit, static_cast<std::uint16_t>(sign | 0x3fff)},  // 1
                 {~std::uint64_t{0}, static_cast<std::uint16_t>(sign | 0x3fff)},
                 {top_bit, static_cast<std::uint16_t>(sign | (16383 - 600))},  // the statistics' range
                 {~std::uint64_t{0}, static_cast<std::uint16_t>(sign | (16383 + 100))},
                 {~std::uint64_t{0}, static_cast<std::uint16_t>(sign | 0x7ffe)},  // largest finite
                 {top_bit, top},                                  // infinity
                 {0xc000000000000000u, top},                      // quiet NaNs
                 {0xc000000000000001u, top},
                 {0xe000000000000000u, top},
                 {0x8000000000000001u, top},                      // signalling NaNs
                 {0xa000000000000000u, top},
             }) {
            values.push_back(v);
        }
    }
    return values;
}

TEST(SoftExtended, EdgesAndSpecialValuesMatchTheX87) {
    const std::vector<x87_bits> values = edge_values();
    for (const auto& op : binary_operations()) {
        mismatches m{op.name};
        for (x87_bits a : values) {
            for (x87_bits b : values) check_binary(m, a, b, op.nat, op.soft);
        }
    }
    mismatches unary{"unary"};
    for (x87_bits a : values) {
        const soft_extended s = from_x87_bits(a);
        if (!(bits_of(sqrtl(native(a))) == to_x87_bits(square_root(s)))) unary.add("root of " + hex(a));
        if (std::bit_cast<std::uint32_t>(static_cast<float>(native(a))) != std::bit_cast<std::uint32_t>(static_cast<float>(s)))
            unary.add("float of " + hex(a));
        if (std::bit_cast<std::uint64_t>(static_cast<double>(native(a))) != std::bit_cast<std::uint64_t>(static_cast<double>(s)))
            unary.add("double of " + hex(a));
        // Reading a pattern in and writing it out must change nothing, even for a signalling NaN
        // or a denormal.
        if (!(to_x87_bits(s) == a)) unary.add("read back " + hex(a));
    }
}

// Operands built to hit exact results and exact ties, which random
// significands almost never do.
struct crafted_case {
    const char* what;
    int op;  // index into binary_operations()
    std::function<std::pair<x87_bits, x87_bits>(operands&)> make_pair;
};

std::uint64_t odd_in(operands& g, int bits) {  // an odd number of exactly `bits` bits
    // With bits = 3 the shift leaves a number from 0 to 7, and setting bits 2 and 0 makes it 5 or
    // 7. `bits` must be from 1 to 64, or the shift counts go out of range.
    return ((g.bits() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1)) | 1);
}

TEST(SoftExtended, CraftedTiesAndExactResultsMatchTheX87) {
    const std::vector<crafted_case> cases = {
        {"a + half an ulp of a (a tie)", 0,
         [](operands& g) {
             const x87_bits a = g.finite(reach_low, reach_high);
             // The last place of a is worth 2^(e - 63), so 2^(e - 64) is exactly half of it. With
             // opposite signs and a a power of two the result is exact instead, since the spacing
             // below is half as wide.
             return std::pair{a, make(g.coin(), (a.sign_exponent & 0x7fff) - 16383 - 64, top_bit)};
         }},
        {"the largest finite values and half an ulp or more: overflow by rounding", 0,
         [](operands& g) {
             const bool negative = g.coin();
             // The last place of the largest finite value is worth 2^16320 and the second operand
             // is at least 2^16319, half of that. Its significand is odd, so even the exact tie
             // rounds up, beyond the format, to infinity.
             return std::pair{make(negative, 16383, ~std::uint64_t{0}), make(negative, 16383 - 64, g.significand())};
         }},
        {"a - half an ulp below a power of two", 1,
         [](operands& g) {
             const x87_bits a = make(g.coin(), g.uniform(reach_low, reach_high), top_bit);
             // Gives b the sign of a, so that a - b moves towards zero, into the binade where the
             // spacing is halved.
             const bool same = (a.sign_exponent & 0x8000) != 0;
             // Just below 2^e the spacing is 2^(e - 64), so b = 2^(e - 65) is a tie, which goes to
             // the even neighbour 2^e. With the lowest bit of b set the tie is broken and the
             // result is 2^e - 2^(e - 64).
             return std::pair{a, make(same, (a.sign_exponent & 0x7fff) - 16383 - 65 + g.uniform(0, 2), top_bit | (g.bits() & 1))};
         }},
        {"a - (a give or take a few ulps): cancellation", 1,
         [](operands& g) {
             x87_bits a = g.finite(reach_low, reach_high);
             x87_bits b = a;
             b.significand += g.uniform(-3, 3);
             // The small step may borrow from bit 63 or wrap past 2^64; either way the bit is lost
             // and b would not be normal. Using a itself then tests the exact zero.
             if ((b.significand & top_bit) == 0) b = a;
             return std::pair{a, b};
         }},
        {"odd 33-bit x odd 32- or 33-bit significands (ties and near-ties)", 2,
         [](operands& g) {
             // The product of two odd 33-bit numbers is odd and has 65 or 66 bits. With 65, the
             // single bit dropped is 1, an exact tie; with 66, the two dropped bits are 01 or 11,
             // a quarter away from one.
             return std::pair{make(g.coin(), g.uniform(reach_low, reach_high), odd_in(g, 33) << 31),
                              make(g.coin(), g.uniform(reach_low, reach_high), odd_in(g, g.uniform(32, 33)) << (64 - 33))};
         }},
        {"tie products at the top and in the denormals", 2,
         [](operands& g) {
             const int ea = g.uniform(-16000, 16000);
             const int target = g.coin() ? g.uniform(16382, 16384) : g.uniform(-16450, -16380);
             return std::pair{make(g.coin(), ea, odd_in(g, 33) << 31),
                              make(g.coin(), target - ea, odd_in(g, 32) << 32)};
         }},
        {"exact quotients (b x c) / b", 3,
         [](operands& g) {
             const long double b = native(make(g.coin(), g.uniform(reach_low, reach_high), odd_in(g, g.uniform(1, 32)) << 32));
             const long double c = native(make(g.coin(), g.uniform(reach_low, reach_high), odd_in(g, g.uniform(1, 32)) << 32));
             return std::pair{bits_of(b * c), bits_of(b)};
         }},
    };
    for (const auto& c : cases) {
        // A fresh generator for each case, so adding or reordering cases leaves the operands of
        // the others unchanged.
        operands g;
        const binary_operation& op = binary_operations()[static_cast<std::size_t>(c.op)];
        mismatches m{c.what};
        for (int i = 0; i < 100'000; ++i) {
            const auto [a, b] = c.make_pair(g);
            check_binary(m, a, b, op.nat, op.soft);
        }
    }
    operands g;
    mismatches roots{"roots of exact squares"};
    for (int i = 0; i < 100'000; ++i) {
        const long double r = native(make(false, g.uniform(reach_low, reach_high), odd_in(g, g.uniform(1, 32)) << 32));
        const x87_bits a = bits_of(r * r);
        if (!(bits_of(sqrtl(native(a))) == to_x87_bits(square_root(from_x87_bits(a))))) roots.add(hex(a));
    }
}

}  // namespace

#else

// Reports a skip on such platforms, so the log shows that the comparison was not made.
TEST(SoftExtended, NeedsTheX87ToCompareWith) { GTEST_SKIP() << "long double is not the x87 format here"; }

#endif
