// SPDX-License-Identifier: Apache-2.0
// The one-sided p-value of a critical ratio.
#pragma once

#include <string_view>

// The standard normal distribution function, from its power series; exactly
// 1 (x > 0) or 0 beyond |x| of about 7.4498.
double normal_cdf(double x);

// The upper tail 1 - normal_cdf(|z|) as a 32-bit float, floored at the
// float nearest to 1e-9 (9.99999972e-10).
float upper_tail(float z);

// normal_cdf and upper_tail over the extended type `Extended`: long double
// (only where it is the x87 format) or soft_extended. The program uses the
// type of stats/numeric/extended.h; the tests compare the two.
template <class Extended>
double normal_cdf_over(double x);
template <class Extended>
float upper_tail_over(float z);

// "<" for a p-value on the floor (not above 1e-9), "" otherwise.
std::string_view tail_prefix(float p);
