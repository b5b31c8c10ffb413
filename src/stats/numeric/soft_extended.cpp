// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/soft_extended.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24,
              "float must be the IEEE single format");
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53,
              "double must be the IEEE double format");

// Products and quotients of two 64-bit significands use the compiler's
// 128-bit integer where it has one (g++ and clang++ on 64-bit targets); the
// two-word code below serves everywhere else, and a test build defines
// AGREON_SOFT_EXTENDED_NO_INT128 to run it here as well.
#if defined(__SIZEOF_INT128__) && !defined(AGREON_SOFT_EXTENDED_NO_INT128)
#define AGREON_SOFT_EXTENDED_INT128 1
#else
#define AGREON_SOFT_EXTENDED_INT128 0
#endif

namespace {

using kind = soft_extended::kind;

constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
// The x87's "real indefinite": the NaN that an invalid operation gives.
constexpr std::uint64_t indefinite_significand = top_bit | quiet_bit;

// A 128-bit unsigned integer in two words.
struct u128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

bool is_zero(u128 a) { return (a.hi | a.lo) == 0; }
bool less(u128 a, u128 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }

u128 add(u128 a, u128 b) {
    u128 r{a.hi + b.hi, a.lo + b.lo};
    r.hi += r.lo < a.lo ? 1 : 0;
    return r;
}

u128 subtract(u128 a, u128 b) { return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo}; }

// a << n for 0 <= n < 128.
u128 shift_left(u128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {a.lo << (n - 64), 0};
    return {(a.hi << n) | (a.lo >> (64 - n)), a.lo << n};
}

// a >> n for n >= 0, with every bit shifted out ORed into bit 0 (the sticky
// bit that keeps an inexact value from looking exact).
u128 shift_right_jamming(u128 a, int n) {
    if (n == 0) return a;
    if (n >= 128) return {0, is_zero(a) ? 0u : 1u};
    u128 r;
    std::uint64_t lost;
    if (n >= 64) {
        const int m = n - 64;
        r = {0, m == 0 ? a.hi : a.hi >> m};
        lost = a.lo | (m == 0 ? 0 : a.hi << (64 - m));
    } else {
        r = {a.hi >> n, (a.lo >> n) | (a.hi << (64 - n))};
        lost = a.lo << (64 - n);
    }
    r.lo |= lost != 0 ? 1 : 0;
    return r;
}

int leading_zeros(u128 a) { return a.hi != 0 ? std::countl_zero(a.hi) : 64 + std::countl_zero(a.lo); }

u128 multiply(std::uint64_t a, std::uint64_t b) {
#if AGREON_SOFT_EXTENDED_INT128
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t mask = 0xffffffffu;
    const std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & mask)};
#endif
}

struct division {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

// n / d for n.hi < d, so that the quotient fits in 64 bits.
division divide(u128 n, std::uint64_t d) {
#if AGREON_SOFT_EXTENDED_INT128
    const unsigned __int128 v = (static_cast<unsigned __int128>(n.hi) << 64) | n.lo;
    return {static_cast<std::uint64_t>(v / d), static_cast<std::uint64_t>(v % d)};
#else
    // Long division, one quotient bit a step; the remainder's bit 64 is `carry`.
    std::uint64_t q = 0;
    std::uint64_t r = n.hi;
    for (int i = 63; i >= 0; --i) {
        const bool carry = (r >> 63) != 0;
        r = (r << 1) | ((n.lo >> i) & 1);
        q <<= 1;
        if (carry || r >= d) {
            r -= d;
            q |= 1;
        }
    }
    return {q, r};
#endif
}

struct integer_root_result {
    std::uint64_t root;
    u128 remainder;  // m - root^2
};

// floor(sqrt(m)) for m >= 2^126, digit by digit.
integer_root_result integer_root(u128 m) {
    u128 remainder;
    std::uint64_t root = 0;
    for (int i = 63; i >= 0; --i) {
        const std::uint64_t pair = i >= 32 ? (m.hi >> (2 * i - 64)) & 3 : (m.lo >> (2 * i)) & 3;
        remainder = shift_left(remainder, 2);
        remainder.lo |= pair;
        u128 trial = shift_left(u128{0, root}, 2);
        trial.lo |= 1;
        root <<= 1;
        if (!less(remainder, trial)) {
            remainder = subtract(remainder, trial);
            root |= 1;
        }
    }
    return {root, remainder};
}

// A binary format: its precision and the exponents of its normal numbers.
struct format {
    int precision;
    int min_exponent;
    int max_exponent;
};

constexpr format extended_format{64, -16382, 16383};
constexpr format double_format{53, -1022, 1023};
constexpr format float_format{24, -126, 127};

// An exact result (or, for a quotient or a root, its first 127 bits with
// the rest jammed into bit 0): significand x 2^(exponent - 127), bit 127 set.
struct unrounded {
    bool negative;
    std::int32_t exponent;
    u128 significand;
};

// A rounded result, magnitude x 2^scale (magnitude 0: a zero).
struct rounded {
    bool negative;
    bool infinite;
    std::uint64_t magnitude;
    std::int32_t scale;
};

int bit_width(std::uint64_t v) { return 64 - std::countl_zero(v); }

// Rounds to nearest, ties to even, in format `f`: below its normal range
// with fewer bits (a subnormal or zero), above it to an infinity.
rounded round_to(const unrounded& x, format f) {
    rounded r{x.negative, false, 0, 0};
    std::int64_t keep = f.precision;
    if (x.exponent < f.min_exponent) keep -= static_cast<std::int64_t>(f.min_exponent) - x.exponent;
    if (keep <= 0) {
        // Below the smallest subnormal s: keep 0 is a value in [s/2, s), which
        // rounds up to s above s/2 and to zero at s/2 (a tie); anything less
        // rounds to zero.
        const bool above_half = keep == 0 && !is_zero(u128{x.significand.hi & ~top_bit, x.significand.lo});
        if (above_half) {
            r.magnitude = 1;
            r.scale = f.min_exponent - f.precision + 1;
        }
        return r;
    }
    const int drop = 128 - static_cast<int>(keep);  // 64 to 127 bits go
    std::uint64_t magnitude = x.significand.hi >> (drop - 64);
    const int round_position = drop - 1;
    bool round_bit;
    bool sticky;
    if (round_position >= 64) {
        round_bit = ((x.significand.hi >> (round_position - 64)) & 1) != 0;
        sticky = (x.significand.hi & ((std::uint64_t{1} << (round_position - 64)) - 1)) != 0 || x.significand.lo != 0;
    } else {
        round_bit = (x.significand.lo >> 63) != 0;
        sticky = (x.significand.lo & ~top_bit) != 0;
    }
    std::int32_t scale = x.exponent - static_cast<std::int32_t>(keep) + 1;
    if (round_bit && (sticky || (magnitude & 1) != 0)) {
        ++magnitude;
        if (magnitude == 0) {  // 64 ones rounded up
            magnitude = top_bit;
            ++scale;
        }
    }
    if (scale + bit_width(magnitude) - 1 > f.max_exponent) {
        r.infinite = true;
        return r;
    }
    r.magnitude = magnitude;
    r.scale = scale;
    return r;
}

soft_extended make_zero(bool negative) {
    soft_extended v;
    v.negative = negative;
    return v;
}

soft_extended make_infinity(bool negative) {
    soft_extended v;
    v.cls = kind::infinity;
    v.significand = top_bit;
    v.negative = negative;
    return v;
}

soft_extended make_nan(bool negative, std::uint64_t significand) {
    soft_extended v;
    v.cls = kind::nan;
    v.significand = significand;
    v.negative = negative;
    return v;
}

soft_extended indefinite() { return make_nan(true, indefinite_significand); }
soft_extended quieted(soft_extended v) {
    v.significand |= quiet_bit;
    return v;
}

// magnitude x 2^scale exactly; magnitude 0 is a zero.
soft_extended make_finite(bool negative, std::uint64_t magnitude, std::int32_t scale) {
    if (magnitude == 0) return make_zero(negative);
    soft_extended v;
    const int lz = std::countl_zero(magnitude);
    v.cls = kind::finite;
    v.negative = negative;
    v.significand = magnitude << lz;
    v.exponent = scale + 63 - lz;
    return v;
}

soft_extended round_extended(const unrounded& x) {
    if (x.exponent >= extended_format.min_exponent && x.exponent <= extended_format.max_exponent) {
        // The common case, a normal result: the first word is kept whole.
        soft_extended v;
        v.cls = kind::finite;
        v.negative = x.negative;
        v.significand = x.significand.hi;
        v.exponent = x.exponent;
        const bool round_bit = (x.significand.lo >> 63) != 0;
        const bool sticky = (x.significand.lo << 1) != 0;
        if (round_bit && (sticky || (v.significand & 1) != 0) && ++v.significand == 0) {
            v.significand = top_bit;
            if (++v.exponent > extended_format.max_exponent) return make_infinity(x.negative);
        }
        return v;
    }
    const rounded r = round_to(x, extended_format);
    if (r.infinite) return make_infinity(r.negative);
    return make_finite(r.negative, r.magnitude, r.scale);
}

unrounded exact(soft_extended v) { return {v.negative, v.exponent, u128{v.significand, 0}}; }

// The IEEE encoding (without the sign) of a finite, rounded value in `f`:
// the biased exponent above the fraction of precision - 1 bits.
std::uint64_t encode(const rounded& r, format f) {
    const int fraction_bits = f.precision - 1;
    const std::uint64_t exponent_all_ones = static_cast<std::uint64_t>(2 * f.max_exponent + 1);
    if (r.infinite) return exponent_all_ones << fraction_bits;
    if (r.magnitude == 0) return 0;
    const int width = bit_width(r.magnitude);
    const std::int32_t top = r.scale + width - 1;
    if (top >= f.min_exponent) {
        const std::uint64_t m = width <= f.precision ? r.magnitude << (f.precision - width)
                                                     : r.magnitude >> (width - f.precision);
        const std::uint64_t fraction = m & ((std::uint64_t{1} << fraction_bits) - 1);
        return (static_cast<std::uint64_t>(top + f.max_exponent) << fraction_bits) | fraction;
    }
    return r.magnitude << (r.scale - (f.min_exponent - f.precision + 1));
}

// Reads an IEEE value of format `f` (sign bit above `bits`), exactly.
soft_extended decode(bool negative, std::uint64_t bits, format f) {
    const int fraction_bits = f.precision - 1;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1);
    const std::int32_t biased = static_cast<std::int32_t>(bits >> fraction_bits);
    if (biased == 2 * f.max_exponent + 1) {
        if (fraction == 0) return make_infinity(negative);
        return make_nan(negative, indefinite_significand | (fraction << (64 - f.precision)));
    }
    if (biased == 0) return make_finite(negative, fraction, f.min_exponent - fraction_bits);
    return make_finite(negative, fraction | (std::uint64_t{1} << fraction_bits),
                       biased - f.max_exponent - fraction_bits);
}

// The IEEE encoding (sign bit above the rest) of `v` rounded to `f`.
std::uint64_t convert_to(soft_extended v, format f, int total_bits) {
    const std::uint64_t sign = v.negative ? std::uint64_t{1} << (total_bits - 1) : 0;
    const int fraction_bits = f.precision - 1;
    switch (v.cls) {
        case kind::zero: return sign;
        case kind::infinity: return sign | encode(rounded{false, true, 0, 0}, f);
        case kind::nan: {
            const std::uint64_t payload = (v.significand & ~top_bit) >> (64 - f.precision);
            return sign | encode(rounded{false, true, 0, 0}, f) | payload |
                   (std::uint64_t{1} << (fraction_bits - 1));
        }
        case kind::finite: break;
    }
    if (v.exponent >= f.min_exponent && v.exponent <= f.max_exponent) {
        // The common case, a normal result: precision bits of the significand
        // are kept, the next one and the rest decide the rounding.
        const int dropped = 64 - f.precision;
        std::uint64_t kept = v.significand >> dropped;
        const std::uint64_t rest = v.significand & ((std::uint64_t{1} << dropped) - 1);
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        std::int32_t exponent = v.exponent;
        if (rest > half || (rest == half && (kept & 1) != 0)) {
            if (++kept >> f.precision != 0) {
                kept >>= 1;
                ++exponent;
            }
        }
        if (exponent > f.max_exponent) return sign | encode(rounded{false, true, 0, 0}, f);
        return sign | (static_cast<std::uint64_t>(exponent + f.max_exponent) << fraction_bits) |
               (kept & ((std::uint64_t{1} << fraction_bits) - 1));
    }
    return sign | encode(round_to(exact(v), f), f);
}

// The NaN that an operation with NaN operand(s) gives.
soft_extended propagate(soft_extended a, soft_extended b) {
    if (a.cls != kind::nan) return quieted(b);
    if (b.cls != kind::nan) return quieted(a);
    // A quiet NaN's significand is the larger, since the quiet bit is the
    // highest of the fraction; of equal ones the positive NaN comes out.
    if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
    return quieted(a.negative ? b : a);
}

bool magnitude_less(soft_extended a, soft_extended b) {
    return a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand);
}

// a + b for finite, non-zero operands.
soft_extended add_finite(soft_extended a, soft_extended b) {
    if (magnitude_less(a, b)) std::swap(a, b);
    const std::int64_t distance = static_cast<std::int64_t>(a.exponent) - b.exponent;
    // One bit of headroom above each significand for the carry of a sum.
    const u128 big = shift_right_jamming(u128{a.significand, 0}, 1);
    const u128 small = shift_right_jamming(u128{b.significand, 0}, static_cast<int>(1 + std::min<std::int64_t>(distance, 200)));
    const u128 sum = a.negative == b.negative ? add(big, small) : subtract(big, small);
    if (is_zero(sum)) return make_zero(false);  // x + (-x) is +0 when rounding to nearest
    const int lz = leading_zeros(sum);
    return round_extended({a.negative, a.exponent + 1 - lz, shift_left(sum, lz)});
}

}  // namespace

soft_extended::soft_extended(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    *this = decode((bits >> 31) != 0, bits & 0x7fffffffu, float_format);
}

soft_extended::soft_extended(double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    *this = decode((bits >> 63) != 0, bits & ~top_bit, double_format);
}

soft_extended soft_extended::from_uint64(std::uint64_t value) { return make_finite(false, value, 0); }

soft_extended soft_extended::from_int64(std::int64_t value) {
    // fild gives +0 for 0.
    const std::uint64_t magnitude = value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    return make_finite(value < 0, magnitude, 0);
}

soft_extended::operator float() const {
    return std::bit_cast<float>(static_cast<std::uint32_t>(convert_to(*this, float_format, 32)));
}

soft_extended::operator double() const { return std::bit_cast<double>(convert_to(*this, double_format, 64)); }

soft_extended::operator std::int64_t() const {
    constexpr std::int64_t indefinite_integer = std::numeric_limits<std::int64_t>::min();
    if (cls == kind::zero) return 0;
    if (cls != kind::finite || exponent >= 63) return indefinite_integer;  // -2^63 itself included
    if (exponent < 0) return 0;
    const std::uint64_t magnitude = significand >> (63 - exponent);
    return negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
}

soft_extended::operator std::int32_t() const {
    constexpr std::int32_t indefinite_integer = std::numeric_limits<std::int32_t>::min();
    if (cls == kind::finite && exponent >= 31) return indefinite_integer;  // -2^31 itself included
    const std::int64_t wide = static_cast<std::int64_t>(*this);
    if (wide == std::numeric_limits<std::int64_t>::min()) return indefinite_integer;
    return static_cast<std::int32_t>(wide);
}

soft_extended operator-(soft_extended value) {
    value.negative = !value.negative;
    return value;
}

soft_extended operator+(soft_extended a, soft_extended b) {
    if (a.cls == kind::nan || b.cls == kind::nan) return propagate(a, b);
    if (a.cls == kind::infinity || b.cls == kind::infinity) {
        if (a.cls == kind::infinity && b.cls == kind::infinity && a.negative != b.negative) return indefinite();
        return a.cls == kind::infinity ? a : b;
    }
    if (a.cls == kind::zero) return b.cls == kind::zero ? make_zero(a.negative && b.negative) : b;
    if (b.cls == kind::zero) return a;
    return add_finite(a, b);
}

soft_extended operator-(soft_extended a, soft_extended b) {
    if (a.cls == kind::nan || b.cls == kind::nan) return propagate(a, b);
    return a + -b;
}

soft_extended operator*(soft_extended a, soft_extended b) {
    if (a.cls == kind::nan || b.cls == kind::nan) return propagate(a, b);
    const bool negative = a.negative != b.negative;
    if (a.cls == kind::infinity || b.cls == kind::infinity) {
        if (a.cls == kind::zero || b.cls == kind::zero) return indefinite();
        return make_infinity(negative);
    }
    if (a.cls == kind::zero || b.cls == kind::zero) return make_zero(negative);
    u128 product = multiply(a.significand, b.significand);
    std::int32_t exponent = a.exponent + b.exponent + 1;
    if ((product.hi & top_bit) == 0) {
        product = shift_left(product, 1);
        --exponent;
    }
    return round_extended({negative, exponent, product});
}

soft_extended operator/(soft_extended a, soft_extended b) {
    if (a.cls == kind::nan || b.cls == kind::nan) return propagate(a, b);
    const bool negative = a.negative != b.negative;
    if (a.cls == kind::infinity) return b.cls == kind::infinity ? indefinite() : make_infinity(negative);
    if (b.cls == kind::infinity) return make_zero(negative);
    if (b.cls == kind::zero) return a.cls == kind::zero ? indefinite() : make_infinity(negative);
    if (a.cls == kind::zero) return make_zero(negative);
    // The numerator's significand shifted so that the quotient has 64 bits;
    // the remainder gives the bit after them and whether any other follows.
    // (A quotient of two 64-bit significands never lies exactly halfway.)
    u128 numerator;
    std::int32_t exponent;
    if (a.significand < b.significand) {
        numerator = u128{a.significand, 0};
        exponent = a.exponent - b.exponent - 1;
    } else {
        numerator = shift_right_jamming(u128{a.significand, 0}, 1);
        exponent = a.exponent - b.exponent;
    }
    const division d = divide(numerator, b.significand);
    const bool above_half = d.remainder > b.significand - d.remainder;
    const u128 quotient{d.quotient, (above_half ? top_bit : 0) | (d.remainder != 0 ? 1u : 0u)};
    return round_extended({negative, exponent, quotient});
}

soft_extended square_root(soft_extended value) {
    switch (value.cls) {
        case kind::nan: return quieted(value);
        case kind::zero: return value;
        case kind::infinity: return value.negative ? indefinite() : value;
        case kind::finite: break;
    }
    if (value.negative) return indefinite();
    // value = m x 2^(2 half) with m the significand shifted by 63 or 64 bits,
    // whichever makes the power even; the root of m has 64 bits.
    const bool odd = (value.exponent & 1) != 0;
    const int shift = odd ? 64 : 63;
    const u128 m = shift_left(u128{0, value.significand}, shift);
    const integer_root_result root = integer_root(m);
    const std::int32_t half = (value.exponent - 63 - shift) / 2;
    // The remainder places the root between r and r + 1/2 or above it (it is
    // never exactly at the half): a guard bit and a sticky bit say which.
    const bool above_half = root.remainder.hi != 0 || root.remainder.lo > root.root;
    const bool inexact = !is_zero(root.remainder);
    const std::uint64_t low = above_half ? (top_bit | 1) : (inexact ? 1 : 0);
    return round_extended({false, half + 63, u128{root.root, low}});
}

std::partial_ordering operator<=>(soft_extended a, soft_extended b) {
    if (a.cls == kind::nan || b.cls == kind::nan) return std::partial_ordering::unordered;
    if (a.cls == kind::zero && b.cls == kind::zero) return std::partial_ordering::equivalent;
    if (a.cls == kind::zero) return b.negative ? std::partial_ordering::greater : std::partial_ordering::less;
    if (b.cls == kind::zero) return a.negative ? std::partial_ordering::less : std::partial_ordering::greater;
    if (a.negative != b.negative) return a.negative ? std::partial_ordering::less : std::partial_ordering::greater;
    std::partial_ordering magnitude = std::partial_ordering::equivalent;
    if (a.cls != b.cls) {
        magnitude = a.cls == kind::infinity ? std::partial_ordering::greater : std::partial_ordering::less;
    } else if (a.cls == kind::finite && (a.exponent != b.exponent || a.significand != b.significand)) {
        magnitude = magnitude_less(a, b) ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    if (!a.negative || magnitude == std::partial_ordering::equivalent) return magnitude;
    return magnitude == std::partial_ordering::less ? std::partial_ordering::greater : std::partial_ordering::less;
}

bool operator==(soft_extended a, soft_extended b) { return (a <=> b) == 0; }

x87_bits to_x87_bits(soft_extended value) {
    const std::uint16_t sign = value.negative ? 0x8000 : 0;
    switch (value.cls) {
        case kind::zero: return {0, sign};
        case kind::infinity: return {top_bit, static_cast<std::uint16_t>(sign | 0x7fff)};
        case kind::nan: return {value.significand, static_cast<std::uint16_t>(sign | 0x7fff)};
        case kind::finite: break;
    }
    const std::int32_t biased = value.exponent + 16383;
    if (biased >= 1) return {value.significand, static_cast<std::uint16_t>(sign | biased)};
    // A denormal: the exponent field 0 stands for -16382 without the leading bit.
    return {value.significand >> (1 - biased), sign};
}

soft_extended from_x87_bits(x87_bits bits) {
    const bool negative = (bits.sign_exponent & 0x8000) != 0;
    const std::int32_t biased = bits.sign_exponent & 0x7fff;
    const bool leading = (bits.significand & top_bit) != 0;
    if (biased == 0) return make_finite(negative, bits.significand, -16382 - 63);
    if (!leading) return indefinite();
    if (biased == 0x7fff) {
        if (bits.significand == top_bit) return make_infinity(negative);
        return make_nan(negative, bits.significand);
    }
    return make_finite(negative, bits.significand, biased - 16383 - 63);
}
