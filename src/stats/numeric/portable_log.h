// SPDX-License-Identifier: Apache-2.0
// A natural logarithm that gives the same double on every platform: only
// +, -, * and / on doubles, in a fixed order, with no library call, so that
// the bootstrap's normal quantile is the same to the last bit everywhere.
#pragma once

// log(x) for x > 0, within about 2 ulp of the exact value; -inf for 0,
// NaN for x < 0 or NaN, +inf for +inf.
double portable_log(double x);

// log(1 + x) for x > -1, within about 2 ulp of the exact value also where x
// is small (where log(1 + x) would lose the digits of x): for -1/2 <= x <=
// 1/2 from s = x / (2 + x) as 2 (s + s^3/3 + s^5/5 + ... + s^37/37),
// Horner from the highest term as portable_log does, otherwise
// portable_log(1 + x). -inf for -1, NaN below -1 or for NaN, +inf for +inf.
double portable_log1p(double x);
