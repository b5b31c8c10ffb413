// SPDX-License-Identifier: Apache-2.0
// A natural logarithm that gives the same double on every platform: only
// +, -, * and / on doubles, in a fixed order, with no library call, so that
// the bootstrap's normal quantile is the same to the last bit everywhere.
#pragma once

// log(x) for x > 0, within about 2 ulp of the exact value; -inf for 0,
// NaN for x < 0 or NaN, +inf for +inf.
double portable_log(double x);
