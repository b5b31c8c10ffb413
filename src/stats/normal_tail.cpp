// SPDX-License-Identifier: Apache-2.0
#include "stats/normal_tail.h"

#include <cmath>

namespace {

// Each step of the series is evaluated in extended precision and stored as
// a double.
using extended = long double;

// Limits x squared, not x. At the cut the upper tail is already near 5e-14, far below the floor,
// so upper_tail loses nothing.
constexpr float cut_off = 55.5f;
constexpr double floor_threshold = 1e-9;
constexpr float floor_value = 1e-9f;  // 9.99999972e-10, just below 1e-9

}  // namespace

double normal_cdf(double x) {
    const double b = static_cast<double>(extended(x) * x);
    if (b > cut_off) return x > 0 ? 1.0 : 0.0;
    const double two_pi = static_cast<double>(extended(8.0f) * std::atan(1.0));
    double sum = 0.0;
    double term = 1.0;
    double divisor = 3.0f;
    double previous;
    // Sums 1 + b/3 + b^2/(3*5) + ... until a term no longer changes the stored sum. For x = 0 the
    // second pass adds 0, so sum stays 1 and the result is 0.5.
    do {
        previous = sum;
        sum = static_cast<double>(extended(term) + sum);
        term = static_cast<double>(extended(term) * b / divisor);
        divisor = static_cast<double>(extended(divisor) + 2.0f);
    } while (sum != previous);
    return static_cast<double>(extended(x) * sum / sqrtl(extended(std::exp(b)) * two_pi) + 0.5f);
}

float upper_tail(float z) {
    const double a = std::fabs(static_cast<double>(z));
    float p = static_cast<float>(1.0 - normal_cdf(a));
    // For z = 7.5, b is 56.25, so p starts as 0 and becomes the floor.
    if (!(static_cast<double>(p) >= floor_threshold)) p = floor_value;
    return p;
}

std::string_view tail_prefix(float p) { return static_cast<double>(p) <= floor_threshold ? "<" : ""; }
