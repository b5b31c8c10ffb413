// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/normal_tail.h"

#include <cmath>

#include "stats/numeric/correct_exp.h"
#include "stats/numeric/extended.h"

namespace {

constexpr float cut_off = 55.5f;
constexpr double floor_threshold = 1e-9;
constexpr float floor_value = 1e-9f;  // 9.99999972e-10, just below 1e-9

}  // namespace

// Each step of the series is evaluated in the extended type X (see
// stats/numeric/extended.h) and stored as a double.
template <class X>
double normal_cdf_over(double x) {
    const double b = static_cast<double>(X(x) * x);
    if (b > cut_off) return x > 0 ? 1.0 : 0.0;
    // A literal needs no library arctangent, and multiplying it by 8 is exact, so two_pi has the
    // same bits for either X.
    const double two_pi = static_cast<double>(X(8.0f) * 0x1.921fb54442d18p-1 /* pi/4 */);
    double sum = 0.0;
    double term = 1.0;
    double divisor = 3.0f;
    double previous;
    // Terms grow while the divisor is below b and shrink after that; the loop ends once adding one
    // leaves the double sum unchanged.
    do {
        previous = sum;
        sum = static_cast<double>(X(term) + sum);
        term = static_cast<double>(X(term) * b / divisor);
        divisor = static_cast<double>(X(divisor) + 2.0f);
    } while (sum != previous);
    // Since b = x^2, this is 0.5 plus the normal density at x times x * sum.
    return static_cast<double>(X(x) * sum / square_root(X(correct_exp(b)) * two_pi) + 0.5f);
}

template <class X>
float upper_tail_over(float z) {
    const double a = std::fabs(static_cast<double>(z));
    float p = static_cast<float>(1.0 - normal_cdf_over<X>(a));
    if (!(static_cast<double>(p) >= floor_threshold)) p = floor_value;
    return p;
}

// The header only declares the templates, so other files can link only to the types instantiated
// here.
template double normal_cdf_over<soft_extended>(double x);
template float upper_tail_over<soft_extended>(float z);
#if AGREON_HAS_X87_EXTENDED
template double normal_cdf_over<long double>(double x);
template float upper_tail_over<long double>(float z);
#endif

double normal_cdf(double x) { return normal_cdf_over<extended>(x); }

float upper_tail(float z) { return upper_tail_over<extended>(z); }

// Compared as a double, the floor 9.99999972e-10 gets the mark; the next float up, about
// 1.00000008e-9, does not.
std::string_view tail_prefix(float p) { return static_cast<double>(p) <= floor_threshold ? "<" : ""; }
