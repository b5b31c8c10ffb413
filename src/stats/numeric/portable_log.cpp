// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/portable_log.h"

#include <bit>
#include <cstdint>
#include <limits>

// x = m 2^e with sqrt(1/2) <= m < sqrt(2), so that s = (m - 1) / (m + 1)
// lies within +/-0.1716 and log(m) = 2 (s + s^3/3 + s^5/5 + ...) needs
// terms up to s^27 to fall below 2^-60 of the sum. m - 1 is exact
// (Sterbenz); e ln 2 is added in two parts, the upper one with a short
// significand so that e times it is exact.

namespace {

constexpr double ln2_upper = 0x1.62e42fefa3800p-1;  // ln 2 to 42 bits
constexpr double ln2_lower = 0x1.ef35793c76730p-45; // ln 2 - ln2_upper

}  // namespace

double portable_log(double x) {
    if (x != x || x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x == std::numeric_limits<double>::infinity()) return x;
    int e = 0;
    if (x < 0x1p-1000) {  // subnormal or nearly: scale into the normal range exactly
        x *= 0x1p64;
        e -= 64;
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    e += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);  // [1, 2)
    if (m >= 0x1.6a09e667f3bcdp0) {  // sqrt(2): take [sqrt(1/2), sqrt(2))
        m *= 0.5;
        e += 1;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    // Horner from the highest term: 1/3 + s2 (1/5 + s2 (1/7 + ...)).
    double sum = 0.0;
    for (int n = 27; n >= 3; n -= 2) sum = (sum + 1.0 / n) * s2;
    const double log_m = 2.0 * s + 2.0 * s * sum;
    const double de = static_cast<double>(e);
    return (de * ln2_upper + (log_m + de * ln2_lower));
}

double portable_log1p(double x) {
    if (!(x >= -0.5 && x <= 0.5)) return portable_log(1.0 + x);
    // |s| <= 1/3, so that s^38 / 39 is below 2^-60 of 2 s.
    const double s = x / (2.0 + x);
    const double s2 = s * s;
    double sum = 0.0;
    for (int n = 37; n >= 3; n -= 2) sum = (sum + 1.0 / n) * s2;
    return 2.0 * s + 2.0 * s * sum;
}
