#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The binomial draws of the bootstrap of tables of many subjects
(src/stats/binomial_draw.h, src/stats/resampling.h) computed a second time,
for the expected figures of tests/stats/binomial_draw_test.cpp and of the
end-to-end case bootstrap/many_subjects. Standard library only.

Run: python3 tests/tools/binomial_reference.py
  (exit status 0 when its own checks pass; then prints the figures of the
  test's tables, in C++ initializer syntax)

Written from the published descriptions:
  Inversion by sequential search (Kachitvichyanukul and Schmeiser,
    "Binomial random variate generation", CACM 31(2), 1988, BINV) where
    n p < 10: P(0) = q^n, P(k) = P(k - 1) (n - k + 1) p / (k q), and the
    first k at which the sum of P(0..k) passes the uniform.
  BTRS (Hormann, "The generation of binomial random variates", J. Statist.
    Comput. Simul. 46, 1993): the hat from b = 1.15 + 2.53 spq,
    a = -0.0873 + 0.0248 b + 0.01 p, c = n p + 0.5, the squeeze
    us >= 0.07 and v <= 0.92 - 4.2 / b, alpha = (2.83 + 5.1 / b) spq, and
    the acceptance log(v alpha / (a / us^2 + b)) <= log f(k) - log f(m),
    m = floor((n + 1) p) the mode.
  log f(x) in Loader's saddle point form ("Fast and accurate computation
    of binomial probabilities", 2000): Stirling's error S, the deviance
    D(x, M) = x log(x / M) + M - x by its series near x = M, and
    log f = S(n) - S(x) - S(n - x) - D(x, np) - D(n - x, nq)
            - (log(2 pi) + log x + log(n - x) - log n) / 2.
  The multinomial resampling as conditional binomials: row i takes
    Binomial(n, times_i / W) of the n subjects not yet placed, W the
    multiplicities of rows i onwards.
The generator and the uniform integers are those of resampling_reference.py.

To give the same variates bit for bit, every operation is the double
operation the header names, in its order, and the logarithm is the
program's own (src/stats/numeric/portable_log.cpp: the series in
s = (m - 1) / (m + 1) after splitting x = m 2^e; log1p by the series in
s = x / (2 + x)), repeated here step for step; the exponential is exp
correctly rounded, from decimal at 60 digits (the program's correct_exp
gives the correctly rounded value but within 2^-100 of a midpoint, never met
here). Stirling's error for x <= 15 is taken from decimal at 60 digits.

Checked first (exit status 1 if not met):
  - the logarithms against decimal's ln: within 2 ulp;
  - log f against the exact log of C(n, x) p^x q^(n - x) (fractions for
    small n; decimal with Stirling's series of log n! for n up to 2^53):
    within 1e-11 absolute;
  - the distribution of the draws against the exact probabilities, a
    chi-square at the 10^-4 level on three settings;
  - every resampling above 10^7 subjects keeps its subjects.
"""

from decimal import Decimal, localcontext
from fractions import Fraction
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import resampling_reference  # noqa: E402
from resampling_reference import replicate_stream  # noqa: E402

DRAW_LIMIT = 10_000_000
PRECISION = 60


def bits_of(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def double_of(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


# --- the program's logarithms, step for step -------------------------------

LN2_UPPER = float.fromhex("0x1.62e42fefa3800p-1")
LN2_LOWER = float.fromhex("0x1.ef35793c76730p-45")
SQRT2 = float.fromhex("0x1.6a09e667f3bcdp0")


def portable_log(x):
    if x != x or x < 0:
        return math.nan
    if x == 0:
        return -math.inf
    if x == math.inf:
        return x
    e = 0
    if x < 2.0 ** -1000:
        x *= 2.0 ** 64
        e -= 64
    b = bits_of(x)
    e += ((b >> 52) & 0x7FF) - 1023
    m = double_of((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000)
    if m >= SQRT2:
        m *= 0.5
        e += 1
    s = (m - 1.0) / (m + 1.0)
    s2 = s * s
    total = 0.0
    for n in range(27, 2, -2):
        total = (total + 1.0 / n) * s2
    log_m = 2.0 * s + 2.0 * s * total
    de = float(e)
    return de * LN2_UPPER + (log_m + de * LN2_LOWER)


def portable_log1p(x):
    if not (-0.5 <= x <= 0.5):
        return portable_log(1.0 + x)
    s = x / (2.0 + x)
    s2 = s * s
    total = 0.0
    for n in range(37, 2, -2):
        total = (total + 1.0 / n) * s2
    return 2.0 * s + 2.0 * s * total


def correct_exp(x):
    with localcontext() as c:
        c.prec = PRECISION
        return float(Decimal(x).exp())


# --- exact constants --------------------------------------------------------

def decimal_pi():
    # The series of the decimal module's documentation.
    with localcontext() as c:
        c.prec = PRECISION + 5
        three = Decimal(3)
        lasts, t, s, n, na, d, da = 0, three, 3, 1, 0, 0, 24
        while s != lasts:
            lasts = s
            n, na = n + na, na + 8
            d, da = d + da, da + 32
            t = (t * n) / d
            s += t
        return s


def exact_log_2pi():
    with localcontext() as c:
        c.prec = PRECISION
        return (2 * decimal_pi()).ln()


def exact_stirling_error(x):
    """log x! - log(sqrt(2 pi x) (x / e)^x) in decimal."""
    with localcontext() as c:
        c.prec = PRECISION
        return Decimal(math.factorial(x)).ln() - (Decimal(x) + Decimal("0.5")) * Decimal(x).ln() + x \
            - exact_log_2pi() / 2


LN_2PI = float(exact_log_2pi())
SMALL_STIRLING = [0.0] + [float(exact_stirling_error(x)) for x in range(1, 16)]


# --- the sampler ------------------------------------------------------------

def uniform_unit(g):
    return float(g.next() >> 11) * 2.0 ** -53


def stirling_error(x):
    if x < 16:
        return SMALL_STIRLING[x]
    s0, s1, s2, s3, s4 = 1.0 / 12, 1.0 / 360, 1.0 / 1260, 1.0 / 1680, 1.0 / 1188
    y = float(x)
    yy = y * y
    if x > 500:
        return (s0 - s1 / yy) / y
    if x > 80:
        return (s0 - (s1 - s2 / yy) / yy) / y
    if x > 35:
        return (s0 - (s1 - (s2 - s3 / yy) / yy) / yy) / y
    return (s0 - (s1 - (s2 - (s3 - s4 / yy) / yy) / yy) / yy) / y


def deviance(x, mean):
    e = x - mean
    if abs(e) < 0.1 * (x + mean):
        v = e / (x + mean)
        s = e * v
        g = 2 * x * v
        v2 = v * v
        j = 1
        while True:
            g = g * v2
            following = s + g / float(2 * j + 1)
            if following == s:
                return following
            s = following
            j += 1
    return x * portable_log(x / mean) + mean - x


def log_pmf(n, p, q, x):
    nd = float(n)
    if x == 0:
        return nd * portable_log1p(-p)
    if x == n:
        return nd * portable_log(p)
    lc = stirling_error(n) - stirling_error(x) - stirling_error(n - x) \
        - deviance(float(x), nd * p) - deviance(float(n - x), nd * q)
    lf = LN_2PI + portable_log(float(x)) + portable_log(float(n - x)) - portable_log(nd)
    return lc - 0.5 * lf


def inversion(g, n, p, q):
    r = p / q
    f0 = correct_exp(float(n) * portable_log1p(-p))
    while True:
        u = uniform_unit(g)
        k = 0
        f = f0
        while u >= f:
            u = u - f
            k = k + 1
            f = f * (float(n - k + 1) * r / float(k))
            if f == 0:
                break
        if u < f:
            return k


def btrs(g, n, p, q, mean):
    spq = math.sqrt(mean * q)
    b = 1.15 + 2.53 * spq
    a = -0.0873 + 0.0248 * b + 0.01 * p
    c = mean + 0.5
    alpha = (2.83 + 5.1 / b) * spq
    vr = 0.92 - 4.2 / b
    nd = float(n)
    m = math.floor((nd + 1) * p)
    log_f_m = None
    while True:
        u = uniform_unit(g) - 0.5
        v = uniform_unit(g)
        us = 0.5 - abs(u)
        if us == 0:  # u = -1/2: the hat's point at minus infinity
            continue
        kd = math.floor((2 * a / us + b) * u + c)
        if not (0 <= kd <= nd):
            continue
        k = kd
        if us >= 0.07 and v <= vr:
            return k
        v = portable_log(v * alpha / (a / (us * us) + b))
        if log_f_m is None:
            log_f_m = log_pmf(n, p, q, m)
        if v <= log_pmf(n, p, q, k) - log_f_m:
            return k


def binomial_draw(g, n, t, w):
    if w == 0 or n == 0 or t == 0:
        return 0
    if t >= w:
        return n
    if t > w - t:
        return n - binomial_draw(g, n, w - t, w)
    p = float(t) / float(w)
    q = float(w - t) / float(w)
    mean = float(n) * p
    return inversion(g, n, p, q) if mean < 10 else btrs(g, n, p, q, mean)


def resample_times(g, times):
    """The new multiplicities of rows with `times`, as the program draws them."""
    times = [max(t, 0) for t in times]
    total = sum(times)
    if total <= DRAW_LIMIT:
        return resampling_reference.resample_times(g, times)
    left = weight = total
    drawn = []
    for t in times:
        x = binomial_draw(g, left, t, weight)
        drawn.append(x)
        left -= x
        weight -= t
    return drawn


# --- checks -----------------------------------------------------------------

def ulps_apart(a, b):
    return abs(bits_of(a) - bits_of(b))


def decimal_ln(x):
    with localcontext() as c:
        c.prec = PRECISION
        return float(Decimal(x).ln())


def decimal_ln1p(x):
    with localcontext() as c:
        c.prec = PRECISION
        return float((1 + Decimal(x)).ln())


def exact_log_pmf(n, p, q, x):
    """log(C(n, x) P^x Q^(n - x)) in decimal, P = p / (p + q) and Q = 1 - P
    for the doubles p and q (each a rounding, their sum 1 within 2^-52):
    exactly for n up to 3000, through Stirling's series of log k! above."""
    with localcontext() as c:
        c.prec = PRECISION
        dp = Decimal(p) / (Decimal(p) + Decimal(q))
        dq = 1 - dp
        if n <= 3000:
            choose = Decimal(math.comb(n, x)).ln()
        else:
            log_2pi = exact_log_2pi()

            def log_factorial(k):
                if k <= 3000:
                    return Decimal(math.factorial(k)).ln()
                d = Decimal(k)
                # log k! = (k + 1/2) log k - k + log(2 pi) / 2 + 1/(12k) - 1/(360k^3) + 1/(1260k^5)
                # - 1/(1680k^7); the next term is below 1e-28 for k > 3000.
                return (d + Decimal("0.5")) * d.ln() - d + log_2pi / 2 + 1 / (12 * d) - 1 / (360 * d ** 3) \
                    + 1 / (1260 * d ** 5) - 1 / (1680 * d ** 7)
            choose = log_factorial(n) - log_factorial(x) - log_factorial(n - x)
        total = choose
        if x:
            total += x * dp.ln()
        if n - x:
            total += (n - x) * dq.ln()
        return total


def probabilities(n, t, w):
    p = Fraction(t, w)
    q = 1 - p
    return [float(math.comb(n, k) * p ** k * q ** (n - k)) for k in range(n + 1)]


def chi_square_threshold(df, z=3.719):
    """The upper 10^-4 point of chi-square with df degrees of freedom
    (Wilson and Hilferty's cube-root normal approximation; z the normal's
    upper 10^-4 point)."""
    h = 2.0 / (9 * df)
    return df * (1 - h + z * math.sqrt(h)) ** 3


def chi_square(draws, pmf, total):
    """Pearson's statistic over the values of expected count 20 or more,
    the rest pooled into the two tails; returns (statistic, df)."""
    bins = []
    acc_p, acc_n = 0.0, 0
    for k, pk in enumerate(pmf):
        acc_p += pk
        acc_n += draws.get(k, 0)
        if acc_p * total >= 20:
            bins.append((acc_p, acc_n))
            acc_p, acc_n = 0.0, 0
    last_p, last_n = bins.pop()
    bins.append((last_p + acc_p, last_n + acc_n))
    stat = sum((o - e * total) ** 2 / (e * total) for e, o in bins)
    return stat, len(bins) - 1


# Points of log f: small n, and n up to 2^53 near the mean (within a few
# standard deviations: 1.6e7 at 2^50 and 1/3, 4.7e7 at 2^53 and 1/2) and far
# from it, where the rounding of n p matters most.
LOG_PMF_POINTS = [(40, 1, 3, x) for x in (0, 1, 13, 20, 40)] + \
    [(1000, 3, 10, x) for x in (0, 1, 250, 300, 341, 999, 1000)] + \
    [(2 ** 50, 1, 3, x) for x in (2 ** 50 // 3, 2 ** 50 // 3 + 10 ** 8, 2 ** 50 // 3 - 3 * 10 ** 7, 1)] + \
    [(2 ** 53, 1, 2, x) for x in (2 ** 52, 2 ** 52 + 5 * 10 ** 7)] + \
    [(10 ** 12, 7, 10 ** 12, x) for x in (0, 3, 7, 30)]


def checks():
    failures = []
    g = replicate_stream(20270103, 0)
    for _ in range(2000):
        x = uniform_unit(g)
        if x > 0 and ulps_apart(portable_log(x), decimal_ln(x)) > 2:
            failures.append(("log", x))
        y = x - 0.5
        if y != 0 and ulps_apart(portable_log1p(y), decimal_ln1p(y)) > 2:
            failures.append(("log1p", y))
        z = y * 2.0 ** -40
        if z != 0 and ulps_apart(portable_log1p(z), decimal_ln1p(z)) > 2:
            failures.append(("log1p", z))

    for n, t, w, x in LOG_PMF_POINTS:
        p, q = float(t) / float(w), float(w - t) / float(w)
        got = log_pmf(n, p, q, x)
        exact = exact_log_pmf(n, p, q, x)
        # log f takes n p and n q each rounded (a relative 2^-53): as
        # the log of the probability of x it is exact within
        # |x - n p| 2^-51; the rest of its error is below 1e-11, or a
        # relative 1e-14 in the far tails, where log f is in the
        # millions or beyond. (In the acceptance test an error e in log f
        # changes the chance of accepting that x by a factor exp(e).)
        tolerance = Decimal("1e-11") + abs(exact) * Decimal("1e-14") + abs(x - n * Decimal(p)) * Decimal(2) ** -51
        if abs(Decimal(got) - exact) > tolerance:
            failures.append(("log f", n, t, w, x, got, float(exact)))

    for n, t, w, count in ((25, 1, 10, 20000), (200, 3, 10, 20000), (60, 27, 40, 20000)):
        pmf = probabilities(n, t, w)
        draws = {}
        for b in range(count):
            k = binomial_draw(replicate_stream(77, b), n, t, w)
            draws[k] = draws.get(k, 0) + 1
        stat, df = chi_square(draws, pmf, count)
        if stat > chi_square_threshold(df):
            failures.append(("chi-square", n, t, w, stat, df))

    for b in range(20):
        times = [3 * 10 ** 6, 0, 7 * 10 ** 6, 1, 2 ** 40, 5]
        if sum(resample_times(replicate_stream(3, b), times)) != sum(times):
            failures.append(("resample sum", b))

    for failure in failures:
        print("FAIL", *failure, file=sys.stderr)
    return not failures


def main():
    if not checks():
        return 1
    print("// binomial_draw: six draws from the stream of (seed, b), then the next raw output.")
    cases = ((1, 0, 20, 1, 10), (2, 1, 10 ** 6, 3, 10 ** 6), (3, 2, 2 ** 50, 5, 2 ** 50),
             (4, 3, 30, 2, 5), (5, 4, 1000, 3, 10), (6, 5, 10 ** 6, 1, 2), (7, 6, 10 ** 5, 9, 10),
             (8, 7, 2 ** 50, 1, 3), (9, 8, 2 ** 53, 1, 2), (10, 9, 5 * 10 ** 12, 10 ** 12, 5 * 10 ** 12),
             (11, 10, 7, 7, 7), (12, 11, 9, 0, 4))
    for seed, b, n, t, w in cases:
        g = replicate_stream(seed, b)
        draws = [binomial_draw(g, n, t, w) for _ in range(6)]
        then = g.next()
        print(f"{{{seed}u, {b}u, {n}u, {t}u, {w}u, {{{', '.join(f'{d}u' for d in draws)}}}, 0x{then:016X}u}},")
    print("// binomial_log_pmf: n, t, w, x, then log f in decimal (p and q the doubles t / w and (w - t) / w).")
    for n, t, w, x in LOG_PMF_POINTS:
        p, q = float(t) / float(w), float(w - t) / float(w)
        print(f"{{{n}u, {t}u, {w}u, {x}u, {float(exact_log_pmf(n, p, q, x))!r}}},")
    print("// resample_times above 10^7 subjects: the new multiplicities, then the next raw output.")
    tables = ((1, 0, (20_000_000, 10_000_000, 0, 1)), (2, 1, (3, 10_000_000, 4)),
              (3, 2, (10 ** 12,) * 5), (4, 3, (0, 2 ** 52, 0, 2 ** 52, 0)), (5, 4, (10_000_001,)),
              (6, 5, (1, 1, 10 ** 8, 1, 1, 0, 7)))
    for seed, b, times in tables:
        g = replicate_stream(seed, b)
        drawn = resample_times(g, list(times))
        then = g.next()
        print(f"{{{seed}u, {b}u, {{{', '.join(map(str, times))}}}, {{{', '.join(map(str, drawn))}}}, "
              f"0x{then:016X}u}},")
    return 0


if __name__ == "__main__":
    sys.exit(main())
