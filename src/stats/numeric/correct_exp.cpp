// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/correct_exp.h"

#include <bit>
#include <cstdint>

// Every operation here is a single IEEE 754 double operation, rounded to
// nearest: the build forbids contraction into fused multiply-adds, and the
// exact products come from Dekker's splitting rather than from fma, so that
// no library routine and no instruction choice can change a bit.
//
// exp(x) = 2^k * 2^(j/64) * exp(r), with n = 64k + j the integer nearest to
// 64 x / ln 2 and r = x - n ln2/64, |r| <= ln2/128 + 2^-40 < 0.00542.
// 2^(j/64) comes from a table in double-double, exp(r) from its Taylor
// polynomial: the terms of degree 6 to 11 in double (they are below 2^-54),
// the rest in double-double. The largest error terms are those of the
// double-double operations, a few units of 2^-104 relative; the truncated
// Taylor series adds below 2^-119.

namespace {

double_double two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Exact when a == 0 or |a| >= |b|.
double_double fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi holding the upper 26 bits of a's significand
// (|a| < 2^995, far beyond the values here).
double_double split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a * b = hi + lo exactly.
double_double two_prod(double a, double b) {
    const double p = a * b;
    const double_double as = split(a);
    const double_double bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

double_double add(double_double a, double_double b) {
    double_double s = two_sum(a.hi, b.hi);
    const double_double t = two_sum(a.lo, b.lo);
    s = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(s.hi, s.lo + t.lo);
}

double_double add(double_double a, double b) {
    const double_double s = two_sum(a.hi, b);
    return fast_two_sum(s.hi, s.lo + a.lo);
}

double_double mul(double_double a, double_double b) {
    const double_double p = two_prod(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// 2^k for -1022 <= k <= 1023.
double power_of_two(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52); }

// m * 2^k for |m| < 2.03 and -1080 < k < 1030: exact while the result
// is a normal double; beyond 2^1024 it overflows exactly when it should, and
// a subnormal result is rounded once.
double scale(double m, int k) {
    if (k > 1000) return m * power_of_two(k - 1000) * power_of_two(1000);
    if (k < -1000) return m * power_of_two(k + 1000) * power_of_two(-1000);
    return m * power_of_two(k);
}

// 2^(j/64) for j = 0..63, each the double nearest to it plus the double
// nearest to the rest (from MPFR at 400 bits: `exp_sweep --constants`).
constexpr double_double two_to_j_64[64] = {
    {0x1p+0, 0x0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92dep+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80dp-59},
    {0x1.486a2b5c13cdp+0, 0x1.3c1a3b69062fp-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e5p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f09p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6bp-54},
    {0x1.f50765b6e454p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// ln2/64 = ln2_64_hi + ln2_64_mid + ln2_64_lo (about 142 bits); ln2_64_hi
// has 36 significant bits, so that n * ln2_64_hi is exact for |n| < 2^17.
constexpr double ln2_64_hi = 0x1.62e42fefap-7;
constexpr double ln2_64_mid = 0x1.cf79abc9e3b3ap-46;
constexpr double ln2_64_lo = -0x1.ff0342542fc33p-100;
constexpr double inverse_ln2_64 = 0x1.71547652b82fep+6;  // 64 / ln2

// 1/k! in double-double for k = 3, 4, 5, in double for k = 6..11.
constexpr double_double c3 = {0x1.5555555555555p-3, 0x1.5555555555555p-57};
constexpr double_double c4 = {0x1.5555555555555p-5, 0x1.5555555555555p-59};
constexpr double_double c5 = {0x1.1111111111111p-7, 0x1.1111111111111p-63};
constexpr double c6 = 0x1.6c16c16c16c17p-10;
constexpr double c7 = 0x1.a01a01a01a01ap-13;
constexpr double c8 = 0x1.a01a01a01a01ap-16;
constexpr double c9 = 0x1.71de3a556c734p-19;
constexpr double c10 = 0x1.27e4fb7789f5cp-22;
constexpr double c11 = 0x1.ae64567f544e4p-26;

// The largest x whose exp rounds to a finite double, and a bound below
// which exp rounds to +0 (exp(-745.1332191019412) is just below half the
// smallest subnormal).
constexpr double overflow_bound = 0x1.62e42fefa39efp+9;  // 709.782712893384
constexpr double underflow_bound = -0x1.74910d52d3052p+9;  // -745.1332191019412

struct reduced {
    double_double value;  // 2^(j/64) * exp(r), within [0.99, 2.02)
    int k;
};

reduced exp_reduced(double x) {
    // The integer nearest to x * 64/ln2 (any integer near it would do).
    constexpr double shifter = 0x1.8p52;
    const double n = (x * inverse_ln2_64 + shifter) - shifter;
    const int n_int = static_cast<int>(n);

    // r = x - n ln2/64, in double-double.
    double_double r = two_sum(x, -(n * ln2_64_hi));
    const double_double n_mid = two_prod(n, ln2_64_mid);
    r = add(r, double_double{-n_mid.hi, -n_mid.lo});
    r = add(r, -(n * ln2_64_lo));

    const double rh = r.hi;
    const double tail = c6 + rh * (c7 + rh * (c8 + rh * (c9 + rh * (c10 + rh * c11))));
    double_double p = add(c5, rh * tail);
    p = add(c4, mul(r, p));
    p = add(c3, mul(r, p));
    p = add(double_double{0.5, 0}, mul(r, p));
    p = add(double_double{1, 0}, mul(r, p));
    p = add(double_double{1, 0}, mul(r, p));  // exp(r)

    const int j = n_int & 63;
    return {mul(two_to_j_64[j], p), (n_int - j) / 64};
}

}  // namespace

double_double exp_double_double(double x) {
    if (!(x >= -600 && x <= overflow_bound)) return {correct_exp(x), 0};
    const reduced e = exp_reduced(x);
    return {scale(e.value.hi, e.k), scale(e.value.lo, e.k)};
}

double correct_exp(double x) {
    if (x != x) return x;
    if (x > overflow_bound) return std::bit_cast<double>(std::uint64_t{0x7FF0000000000000});
    if (x < underflow_bound) return 0;
    const reduced e = exp_reduced(x);
    // The one rounding: hi + lo to the nearest double.
    return scale(e.value.hi + e.value.lo, e.k);
}
