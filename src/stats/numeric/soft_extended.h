// SPDX-License-Identifier: Apache-2.0
// A software model of the x87 extended format (a sign, a 64-bit significand
// with an explicit leading bit and a 15-bit exponent) with the x87 set to
// 64-bit precision and round-to-nearest-even, for the platforms whose long
// double is some other format.
//
// Every operation (+, -, *, /, square root, each conversion from and to
// float, double and the integers, each comparison) gives the bits the x87
// gives, over the whole format: normal and denormal results, overflow to
// infinity, signed zeros, infinities and NaNs (an invalid operation gives
// the x87's "real indefinite" NaN; a NaN operand comes out quieted, and of two
// NaNs the one with the larger significand, of equal ones the positive). Only the exception flags are
// not modelled: every exception acts masked, as it is in a C++ program.
//
// What the statistics reach: integers below 2^31, floats and doubles that are
// normal or zero, and extended values of magnitude between about 2^-600 and
// 2^100, or zero. The kappa formulas (sums, products, quotients and roots of
// a few floats and counts) stay within about 2^-150 to 2^90 (the random
// count matrices of the tests give 2^-144 to 2^81); the normal series of a
// critical ratio z, a float, goes lowest: its last term, of about z^4 / 15,
// is above 2^-600 for the smallest float z. So there is no subnormal float,
// double or extended value, no infinity and no NaN in a run whose
// statistics are defined. A divisor or a root argument that is not
// positive ends the computation before it is used (the undefined-kappa
// checks), and a stored value that overflows to infinity is caught by the
// final finiteness check. The rest of the format is modelled all the same so
// that nothing outside that range silently differs from the x87.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>

struct soft_extended {
    enum class kind : std::uint8_t { zero, finite, infinity, nan };

    // A finite value is (-1)^negative x significand x 2^(exponent - 63), with
    // bit 63 of `significand` set; the exponent may lie below the x87's
    // smallest normal exponent (-16382) for a value that the x87 holds as a
    // denormal (its low bits are then zero). A NaN keeps its x87 significand.
    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
    kind cls = kind::zero;
    bool negative = false;

    constexpr soft_extended() = default;
    // Exact, as the x87 loads them (a signalling NaN is quieted).
    soft_extended(float value);
    soft_extended(double value);
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool> && sizeof(Integer) <= 8)
    soft_extended(Integer value) {
        if constexpr (std::signed_integral<Integer>) {
            *this = from_int64(static_cast<std::int64_t>(value));
        } else {
            *this = from_uint64(static_cast<std::uint64_t>(value));
        }
    }

    // Rounded to nearest, ties to even; a result beyond the format's range is
    // an infinity, one below its normal range a subnormal or a zero.
    explicit operator float() const;
    explicit operator double() const;
    // Truncated toward zero; a NaN, an infinity or a value outside the range
    // gives the x87's "integer indefinite", the most negative integer.
    explicit operator std::int64_t() const;
    explicit operator std::int32_t() const;

    static soft_extended from_int64(std::int64_t value);
    static soft_extended from_uint64(std::uint64_t value);
};

soft_extended operator-(soft_extended value);
soft_extended operator+(soft_extended a, soft_extended b);
soft_extended operator-(soft_extended a, soft_extended b);
soft_extended operator*(soft_extended a, soft_extended b);
soft_extended operator/(soft_extended a, soft_extended b);
soft_extended square_root(soft_extended value);

// Ordered as numbers: -0 equals +0, and a NaN is unordered with everything.
std::partial_ordering operator<=>(soft_extended a, soft_extended b);
bool operator==(soft_extended a, soft_extended b);

// The 80-bit memory image of the x87 format: the significand with its
// explicit leading bit, and the sign bit above the 15-bit biased exponent.
struct x87_bits {
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;
    friend bool operator==(const x87_bits&, const x87_bits&) = default;
};

x87_bits to_x87_bits(soft_extended value);
// Pseudo-denormals are read by their value; the encodings that the x87
// treats as invalid operands (unnormals, pseudo-infinities, pseudo-NaNs)
// read as the real indefinite NaN, which is what any operation on them gives.
soft_extended from_x87_bits(x87_bits bits);
