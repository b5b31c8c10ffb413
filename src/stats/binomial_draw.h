// SPDX-License-Identifier: Apache-2.0
// Binomial variates from the bootstrap's generator (stats/resampling.h), for
// the resampling of tables of many subjects: the number of successes in n
// trials of probability t / w, drawn in O(1) expected time whatever n is.
// Like the draws of stats/resampling.h they give the same variates, bit for
// bit, on every platform: every step is an IEEE 754 double operation
// (+, -, *, / and sqrt, each rounded to nearest, no fused multiply-add) or
// an integer one, and the logarithms and the exponential are the program's
// own (stats/numeric/portable_log.h, stats/numeric/correct_exp.h), not the C library's.
// What follows describes each step exactly enough for another program to
// repeat the draws; tests/tools/binomial_reference.py is such a program.
//
// Two samplers, each exact in distribution when the uniforms and the
// arithmetic are exact:
// - inversion by sequential search from 0 (Kachitvichyanukul and Schmeiser,
//   "Binomial random variate generation", CACM 31(2), 1988, algorithm BINV)
//   where the mean n p is below 10;
// - otherwise BTRS, transformed rejection with squeeze (Hormann, "The
//   generation of binomial random variates", J. Statist. Comput. Simul.
//   46, 1993, 101-110), with the constants of the paper and its acceptance
//   test on log f(k) - log f(m), f the binomial probabilities and m the
//   mode. The usual evaluation of that difference, from Stirling's series
//   of log k! with terms such as (n + 1) log((n - m + 1) / (n - k + 1)),
//   loses to cancellation about as many bits as n has: within 4 standard
//   deviations of the mean it is off by up to 0.125 at n = 2^50 (the
//   chance of accepting a k off by up to 13%) and up to 1 at 2^53. Here
//   each log f is the saddle point form of Loader ("Fast and accurate
//   computation of binomial probabilities", 2000): for every n up to 2^53
//   its error near the mean is below 1e-11 and |k - n p| 2^-51 (from the
//   rounding of n p and n q; 8e-8 at 4 standard deviations from the mean
//   of 2^53 trials).
//
// Notation: d(x) is the double nearest the integer x (exact up to 2^53);
// log is portable_log, log1p portable_log1p, exp correct_exp; floor and
// sqrt are IEEE 754's; an expression is evaluated as C++ parses it, left to
// right within one precedence.
//
// A uniform double in [0, 1): d(next output >> 11) * 2^-53.
//
// binomial_draw(n, t, w), 0 <= t <= w, w >= 1:
//   n = 0 or t = 0: 0, and t = w: n, each without a draw;
//   t > w - t: n - (the draw of (n, w - t, w)), so that the probability
//     drawn is at most 1/2;
//   otherwise p = d(t) / d(w), q = d(w - t) / d(w), mean = d(n) * p, and
//   the inversion where mean < 10, BTRS where not.
//
// Inversion: r = p / q, f0 = exp(d(n) * log1p(-p)) (that is q^n), then
//     u = a uniform double; k = 0; f = f0;
//     while u >= f:
//         u = u - f; k = k + 1; f = f * (d(n - k + 1) * r / d(k));
//         if f = 0: start again with the next uniform double;
//     return k.
// (f, the probability of k, underflows to 0 only where u is left in the
// rounding of the sum of the probabilities, and at k = n + 1.) One output
// for each uniform.
//
// BTRS: spq = sqrt(mean * q); b = 1.15 + 2.53 * spq;
//   a = -0.0873 + 0.0248 * b + 0.01 * p; c = mean + 0.5;
//   alpha = (2.83 + 5.1 / b) * spq; vr = 0.92 - 4.2 / b;
//   m = floor((d(n) + 1) * p) (the mode); then repeat:
//     U = a uniform double - 0.5; V = a uniform double (U first);
//     us = 0.5 - |U|; kd = floor((2 * a / us + b) * U + c);
//     if not (kd >= 0 and kd <= d(n)): draw again; k = the integer kd;
//     if us >= 0.07 and V <= vr: return k;
//     if log(V * alpha / (a / (us * us) + b)) <= L(k) - L(m): return k;
//   with L(x) = binomial_log_pmf(n, p, q, x) below (L(m) is computed once).
//   Two outputs for each try; a try is accepted with probability 0.73 at
//   mean 12 in 30 trials, 0.85 at mean 300 and 0.88 for large means (by
//   the squeeze alone, without a logarithm, 0.33, 0.70 and 0.79).
//
// binomial_log_pmf(n, p, q, x), 0 <= x <= n, the logarithm of
// C(n, x) p^x q^(n - x):
//   x = 0: d(n) * log1p(-p); x = n: d(n) * log(p); otherwise
//   lc = S(n) - S(x) - S(n - x) - D(d(x), d(n) * p) - D(d(n - x), d(n) * q),
//   lf = ln(2 pi) + log(d(x)) + log(d(n - x)) - log(d(n)) (ln(2 pi) the
//   double nearest it, 0x1.d67f1c864beb5p+0), and the value
//   is lc - 0.5 * lf, where
//   S(x) = log x! - log(sqrt(2 pi x) (x / e)^x), Stirling's error: for
//     x <= 15 the double nearest it (the table in binomial_draw.cpp); above,
//     with y = d(x), yy = y * y and s0 = 1.0 / 12, s1 = 1.0 / 360,
//     s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188 (each the double
//     division):
//       x > 500: (s0 - s1 / yy) / y;
//       x > 80: (s0 - (s1 - s2 / yy) / yy) / y;
//       x > 35: (s0 - (s1 - (s2 - s3 / yy) / yy) / yy) / y;
//       else: (s0 - (s1 - (s2 - (s3 - s4 / yy) / yy) / yy) / yy) / y;
//   D(x, M) = x log(x / M) + M - x, the deviance term: where
//     |x - M| < 0.1 * (x + M), with e = x - M, v = e / (x + M),
//     s = e * v, g = 2 * x * v, v2 = v * v, for j = 1, 2, ...:
//     g = g * v2; s' = s + g / d(2 j + 1); if s' = s, it is s'; s = s';
//     elsewhere x * log(x / M) + M - x.
#pragma once

#include <cstdint>

#include "stats/random_generator.h"

// A uniform double in [0, 1) from one output of `g`, as above.
double uniform_unit(xoshiro256ss& g);

// The number of successes in n trials of probability t / w (0 <= t <= w,
// w >= 1; t > w is taken as w, and w = 0 gives 0), drawn from `g` as above.
std::uint64_t binomial_draw(xoshiro256ss& g, std::uint64_t n, std::uint64_t t, std::uint64_t w);

// The logarithm of the binomial probability of x successes in n trials of
// probability p (q = 1 - p given apart, each a rounding of a rational), as
// above; x <= n, p <= 1/2 where 0 < x < n is to be accurate.
double binomial_log_pmf(std::uint64_t n, double p, double q, std::uint64_t x);
