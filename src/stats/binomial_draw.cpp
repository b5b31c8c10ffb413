// SPDX-License-Identifier: Apache-2.0
#include "stats/binomial_draw.h"

#include <array>
#include <cmath>
#include <optional>

#include "stats/numeric/correct_exp.h"
#include "stats/numeric/portable_log.h"

namespace {

// Draws how many of n trials succeed when each succeeds with probability t / w. binomial_draw
// settles the certain cases, mirrors the odds so that p is at most 1/2, then sends small means to
// inversion and the rest to btrs, a rejection method that compares candidates through
// binomial_log_pmf. The generator is the only state that changes, and both methods may take more
// from it when a try is rejected.
double as_double(std::uint64_t x) { return static_cast<double>(x); }

// log x! - log(sqrt(2 pi x) (x / e)^x) for x = 0 to 15, each the double
// nearest it (0 for x = 0, which binomial_log_pmf never asks for).
constexpr std::array<double, 16> small_stirling_error = {
    0.0,
    0x1.4c071bcda0a5bp-4, 0x1.52a9b923ea649p-5, 0x1.c579a268d80b3p-6, 0x1.54a2662fd78a9p-6,
    0x1.10b4e513fcbedp-6, 0x1.c6b167bebdf36p-7, 0x1.85d4d612e4a86p-7, 0x1.552805e7b3076p-7,
    0x1.2f4871b12ab64p-7, 0x1.10f9d4c0743a7p-7, 0x1.f0593088014f8p-8, 0x1.c7018733aa9c6p-8,
    0x1.a40514700f36cp-8, 0x1.86076c002d4a7p-8, 0x1.6c08f6f194a10p-8,
};

constexpr double ln_2pi = 0x1.d67f1c864beb5p+0;

// Stirling's error S(x), x >= 1: the table, then the terms of its
// asymptotic series that reach double precision.
double stirling_error(std::uint64_t x) {
    if (x < small_stirling_error.size()) return small_stirling_error[x];
    constexpr double s0 = 1.0 / 12;
    constexpr double s1 = 1.0 / 360;
    constexpr double s2 = 1.0 / 1260;
    constexpr double s3 = 1.0 / 1680;
    constexpr double s4 = 1.0 / 1188;
    const double y = as_double(x);
    const double yy = y * y;
    // The larger x is, the fewer terms still matter; the nested form adds the smallest first.
    if (x > 500) return (s0 - s1 / yy) / y;
    if (x > 80) return (s0 - (s1 - s2 / yy) / yy) / y;
    if (x > 35) return (s0 - (s1 - (s2 - s3 / yy) / yy) / yy) / y;
    return (s0 - (s1 - (s2 - (s3 - s4 / yy) / yy) / yy) / yy) / y;
}

// D(x, M) = x log(x / M) + M - x without the cancellation near x = M: there
// the series 2 x (v^3/3 + v^5/5 + ...) + (x - M) v in v = (x - M) / (x + M),
// |v| < 0.1, each term below a hundredth of the one before.
double deviance(double x, double mean) {
    const double e = x - mean;
    if (std::fabs(e) < 0.1 * (x + mean)) {
        const double v = e / (x + mean);
        double s = e * v;
        double g = 2 * x * v;
        const double v2 = v * v;
        for (std::uint64_t j = 1;; ++j) {
            g = g * v2;
            const double next = s + g / as_double(2 * j + 1);
            // Stops once a term no longer changes the sum. With x = M both s and g are 0, so the
            // first pass returns 0.
            if (next == s) return next;
            s = next;
        }
    }
    return x * portable_log(x / mean) + mean - x;
}

// Walks up from k = 0, taking each probability off u until u falls inside one. With n = 2, p = q =
// 0.5 and u = 0.6: 0.6 - 0.25 leaves 0.35, below f = 0.5, so k = 1.
std::uint64_t inversion(xoshiro256ss& g, std::uint64_t n, double p, double q) {
    const double r = p / q;
    // q^n cannot underflow here: a mean below 10 with p at most 1/2 keeps it above 9e-7.
    const double f0 = correct_exp(as_double(n) * portable_log1p(-p));
    for (;;) {
        double u = uniform_unit(g);
        std::uint64_t k = 0;
        double f = f0;
        while (u >= f) {
            u = u - f;
            k = k + 1;
            f = f * (as_double(n - k + 1) * r / as_double(k));
            // At k = n + 1 the factor n - k + 1 is 0. A u that rounding left over is then dropped
            // and drawn again, so k never exceeds n.
            if (f == 0) break;
        }
        if (u < f) return k;
    }
}

std::uint64_t btrs(xoshiro256ss& g, std::uint64_t n, double p, double q, double mean) {
    const double spq = std::sqrt(mean * q);
    const double b = 1.15 + 2.53 * spq;
    const double a = -0.0873 + 0.0248 * b + 0.01 * p;
    const double c = mean + 0.5;
    const double alpha = (2.83 + 5.1 / b) * spq;
    const double vr = 0.92 - 4.2 / b;
    const double n_double = as_double(n);
    const auto m = static_cast<std::uint64_t>(std::floor((n_double + 1) * p));
    std::optional<double> log_f_m;
    for (;;) {
        const double u = uniform_unit(g) - 0.5;
        double v = uniform_unit(g);
        const double us = 0.5 - std::fabs(u);
        const double kd = std::floor((2 * a / us + b) * u + c);
        // Must precede the cast: u = -0.5 makes us 0 and kd minus infinity. The negated test would
        // reject a NaN too.
        if (!(kd >= 0 && kd <= n_double)) continue;
        const auto k = static_cast<std::uint64_t>(kd);
        // Quick acceptance, without any logarithm.
        if (us >= 0.07 && v <= vr) return k;
        v = portable_log(v * alpha / (a / (us * us) + b));
        // The log probability at the mode m is computed at most once per call, and only if a
        // candidate gets this far.
        if (!log_f_m) log_f_m = binomial_log_pmf(n, p, q, m);
        if (v <= binomial_log_pmf(n, p, q, k) - *log_f_m) return k;
    }
}

}  // namespace

// The top 53 bits convert exactly, so the result is in [0, 1) and never 1.
double uniform_unit(xoshiro256ss& g) { return as_double(g.next() >> 11) * 0x1p-53; }

// Needs x <= n, as n - x is unsigned. The two ends are taken apart because the general form would
// need the logarithm of 0.
double binomial_log_pmf(std::uint64_t n, double p, double q, std::uint64_t x) {
    const double n_double = as_double(n);
    if (x == 0) return n_double * portable_log1p(-p);
    if (x == n) return n_double * portable_log(p);
    const double lc = stirling_error(n) - stirling_error(x) - stirling_error(n - x) -
                      deviance(as_double(x), n_double * p) - deviance(as_double(n - x), n_double * q);
    const double lf = ln_2pi + portable_log(as_double(x)) + portable_log(as_double(n - x)) - portable_log(n_double);
    return lc - 0.5 * lf;
}

std::uint64_t binomial_draw(xoshiro256ss& g, std::uint64_t n, std::uint64_t t, std::uint64_t w) {
    if (w == 0 || n == 0 || t == 0) return 0;
    if (t >= w) return n;
    // Recurses once at most: t = 3, w = 4 becomes n minus a draw with t = 1.
    if (t > w - t) return n - binomial_draw(g, n, w - t, w);
    const double p = as_double(t) / as_double(w);
    const double q = as_double(w - t) / as_double(w);
    const double mean = as_double(n) * p;
    return mean < 10 ? inversion(g, n, p, q) : btrs(g, n, p, q, mean);
}
