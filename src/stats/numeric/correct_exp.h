// SPDX-License-Identifier: Apache-2.0
// An exponential that gives the same double on every platform: evaluated in
// double-double arithmetic from +, - and * alone (no library call, no fused
// multiply-add), then rounded once to the nearest double.
#pragma once

// An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2.
struct double_double {
    double hi;
    double lo;
};

// exp(x) before the final rounding, for -600 <= x <= 709.78: relative error
// below 2^-100. Outside that range `hi` is correct_exp(x) and `lo` is 0.
double_double exp_double_double(double x);

// exp(x) rounded to the nearest double (ties to even).
//
// What is guaranteed:
// - For every x = f * f with f a non-negative 32-bit float and x <= 55.5 (the
//   arguments of the normal tail) the result is the correctly rounded exp(x);
//   this is checked over every such x against an exact reference.
// - For other x with a normal result (-708.39 <= x <= 709.78) the result is
//   the correctly rounded exp(x) unless exp(x) lies within a relative 2^-100
//   of the midpoint between two doubles, and always within 0.5 ulp + 2^-100
//   relative of exp(x) (faithful).
// - exp(0) = exp(-0) = 1 exactly; x > 709.782712893384 (the largest x whose
//   exp is finite) gives +inf, +inf gives +inf; subnormal results (x down to
//   about -745.13) are within one ulp; below that, and for -inf, the result
//   is +0; a NaN is returned as it is.
// The same x gives the same bits on every IEEE 754 platform that evaluates
// double operations in double (SSE2, AArch64, ...), with or without FMA.
double correct_exp(double x);
