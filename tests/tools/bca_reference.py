#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The expected figures of tests/stats/bootstrap_interval_test.cpp, computed
independently of the program: the percentile and BCa bootstrap intervals by the
rules of docs/intervals.md, section 16, with scipy's normal distribution and
exact fractions for the order statistics of the decimal level; and the
normal quantiles from scipy.stats.norm.ppf, checked against mpmath at 40
digits. Run once with /usr/bin/python3 (scipy, mpmath); its output was
pasted into the test.
"""
from fractions import Fraction
import math

import mpmath
from scipy.stats import norm

mpmath.mp.dps = 40

QUANTILE_P = ["1e-300", "1e-20", "1e-12", "1e-6", "0.001", "0.025", "0.075", "0.1", "0.3", "0.5",
              "0.575", "0.925", "0.93", "0.975", "0.999", "1 - 1e-9"]


def p_value(text):
    return 1.0 - 1e-9 if text == "1 - 1e-9" else float(text)


def quantiles():
    print("// normal_quantile: p, scipy.stats.norm.ppf(p)")
    for text in QUANTILE_P:
        p = p_value(text)
        expected = float(norm.ppf(p))
        # The quantile of the lower tail min(p, 1 - p), exact in mpmath, by Newton's method.
        lower = mpmath.mpf(p) if p < 0.5 else 1 - mpmath.mpf(p)
        exact = mpmath.findroot(lambda x: mpmath.ncdf(x) - lower, mpmath.mpf(float(norm.ppf(float(lower)))))
        if p > 0.5:
            exact = -exact
        if expected != 0:
            assert abs((exact - expected) / exact) < 4e-16, (text, expected, exact)
        print(f"        {{{text}, {expected!r}}},")


def order_floor(x):
    """floor of an exact Fraction."""
    return x.numerator // x.denominator


def bca(estimate, replicates, jackknife, level_text):
    level = Fraction(level_text)
    alpha = 1 - level / 100
    out = dict(has_p=False, p_lo=0.0, p_hi=0.0, p_note="none", p_excl=False,
               has_b=False, b_lo=0.0, b_hi=0.0, b_note="none", b_excl=False,
               has_c=False, z0=0.0, a=0.0)
    kept = sorted(v for v in replicates if v is not None and math.isfinite(v))
    B, Bk = len(replicates), len(kept)
    out["kept"], out["left_out"] = Bk, B - Bk
    if Fraction(B - Bk) > Fraction(B, 10):
        out["p_note"] = out["b_note"] = "too_many_left_out"
        return out
    k_lo = order_floor((Bk + 1) * alpha / 2)
    k_hi = order_floor((Bk + 1) * (1 - alpha / 2))
    if 1 <= k_lo and k_hi <= Bk:
        out.update(has_p=True, p_lo=kept[k_lo - 1], p_hi=kept[k_hi - 1])
        out["p_excl"] = not (kept[k_lo - 1] <= estimate <= kept[k_hi - 1])
    else:
        out["p_note"] = "too_few_for_level"
    if Bk * alpha / 2 < 1:
        out["b_note"] = "too_few_for_level"
        return out
    if len(set(kept)) == 1:
        out["b_note"] = "every_replicate_equal"
        return out
    share = (sum(1 for v in kept if v < estimate) + Fraction(sum(1 for v in kept if v == estimate), 2)) / Bk
    if share == 0 or share == 1:
        out["b_note"] = "one_side_of_estimate"
        return out
    z0 = float(norm.ppf(float(share)))
    if not jackknife or any(v is None for v, _ in jackknife):
        out["b_note"] = "leave_one_out_undefined"
        return out
    # The acceleration from exact fractions of the given doubles.
    w = [Fraction(t) for _, t in jackknife]
    th = [Fraction(v) for v, _ in jackknife]
    mean = sum(wi * ti for wi, ti in zip(w, th)) / sum(w)
    s2 = sum(wi * (mean - ti) ** 2 for wi, ti in zip(w, th))
    s3 = sum(wi * (mean - ti) ** 3 for wi, ti in zip(w, th))
    a = 0.0 if s2 == 0 else float(s3) / (6 * float(s2) ** 1.5)
    out.update(has_c=True, z0=z0, a=a)
    zl, zh = norm.ppf(float(alpha / 2)), norm.ppf(float(1 - alpha / 2))
    ks = []
    for z in (zl, zh):
        den = 1 - a * (z0 + z)
        if den <= 0:
            ks.append(None)
            continue
        x = (Bk + 1) * norm.cdf(z0 + (z0 + z) / den)
        # The case must not sit on a whole number, where the last bits of
        # another normal distribution function could move the floor.
        assert abs(x - round(x)) > 1e-9, (x, estimate)
        ks.append(math.floor(x))
    if None in ks or not (1 <= ks[0] <= Bk and 1 <= ks[1] <= Bk):
        out["b_note"] = "adjusted_limit_outside"
        return out
    lo, hi = kept[ks[0] - 1], kept[ks[1] - 1]
    out.update(has_b=True, b_lo=lo, b_hi=hi, b_excl=not (lo <= estimate <= hi))
    return out


N = None
ONE_TO_19 = [float(i) for i in range(1, 20)]
SKEWED = [0.31, 0.42, 0.44, 0.47, 0.49, 0.50, 0.51, 0.52, 0.53, 0.54,
          0.55, 0.56, 0.57, 0.58, 0.60, 0.62, 0.66, 0.71, 0.83]
SKEWED_JACK = [(0.55, 3), (0.49, 1), (0.57, 2), (0.61, 1), (0.40, 1), (0.56, 4)]
FLAT_JACK = [(1.0, 2), (2.0, 1), (3.0, 2)]  # symmetric: a = 0

CASES = [
    # name, estimate, replicates, jackknife, level
    ("middle_of_one_to_19", 10.0, ONE_TO_19, FLAT_JACK, "75"),
    ("below_the_middle", 8.5, ONE_TO_19, FLAT_JACK, "75"),
    ("skewed_with_acceleration", 0.545, SKEWED[::2] + SKEWED[1::2], SKEWED_JACK, "80"),
    ("skewed_at_70", 0.53, SKEWED, SKEWED_JACK, "70"),
    ("skewed_negative_acceleration", 0.545, SKEWED, [(-v, t) for v, t in SKEWED_JACK], "80"),
    ("ties_at_the_estimate", 0.5, [0.2, 0.5, 0.5, 0.5, 0.9, 0.1, 0.5, 0.7, 0.3, 0.5,
                                   0.6, 0.4, 0.5, 0.8, 0.5, 0.45, 0.55, 0.5, 0.35], SKEWED_JACK, "80"),
    ("one_left_out_of_10_kept", 5.5, [1.0, 2.0, 3.0, 4.0, N, 6.0, 7.0, 8.0, 9.0, 10.0], FLAT_JACK, "80"),
    ("infinite_replicate_left_out", 5.5, [1.0, 2.0, 3.0, 4.0, math.inf, 6.0, 7.0, 8.0, 9.0, 10.0],
     FLAT_JACK, "80"),
    ("two_left_out_of_10", 5.5, [1.0, 2.0, 3.0, 4.0, N, 6.0, 7.0, N, 9.0, 10.0], FLAT_JACK, "80"),
    ("two_left_out_of_19", 10.0, ONE_TO_19[:17] + [N, N], FLAT_JACK, "80"),
    ("nine_too_few_at_90", 5.0, ONE_TO_19[:9], FLAT_JACK, "90"),
    ("nineteen_at_90_percentile_only", 10.0, ONE_TO_19, FLAT_JACK, "90"),
    ("every_replicate_equal", 0.5, [0.5] * 19, SKEWED_JACK, "80"),
    ("every_replicate_above", 0.0, ONE_TO_19, FLAT_JACK, "80"),
    ("every_replicate_below", 20.0, ONE_TO_19, FLAT_JACK, "80"),
    ("leave_one_out_undefined", 0.545, SKEWED, SKEWED_JACK[:3] + [(N, 2)], "80"),
    ("no_leave_one_out_values", 0.545, SKEWED, [], "80"),
    ("adjusted_limit_outside", 1.5, ONE_TO_19, FLAT_JACK, "80"),
    ("percentile_excludes", 0.0, [-1.0] + [1.0 + i / 20 for i in range(18)], FLAT_JACK, "80"),
    ("bca_excludes", 0.65, SKEWED, SKEWED_JACK, "60"),
]


def cpp(v):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, float):
        return repr(v) if math.isfinite(v) else "inf"
    return str(v)


def cpp_list(values):
    return "{" + ", ".join("N" if v is None else cpp(v) for v in values) + "}"


def cases():
    print("// bootstrap cases: name, estimate, replicates, leave-one-out values, level,")
    print("//   {has_p, p_lo, p_hi, p_note, p_excl, has_b, b_lo, b_hi, b_note, b_excl, kept, left_out, has_c, z0, a}")
    for name, est, reps, jack, level in CASES:
        o = bca(est, reps, jack, level)
        fields = [o["has_p"], o["p_lo"], o["p_hi"], "note::" + o["p_note"], o["p_excl"],
                  o["has_b"], o["b_lo"], o["b_hi"], "note::" + o["b_note"], o["b_excl"],
                  o["kept"], o["left_out"], o["has_c"], o["z0"], o["a"]]
        jack_text = "{" + ", ".join("{" + ("N" if v is None else cpp(v)) + f", {t}}}" for v, t in jack) + "}"
        print(f'        {{"{name}", {cpp(est)},\n         {cpp_list(reps)},\n         {jack_text}, {level},\n'
              f'         {{{", ".join(cpp(f) for f in fields)}}}}},')
    for n in (1999, 2000):
        o = bca(0.50025, [i / n for i in range(1, n + 1)], FLAT_JACK, "99.9")
        print(f"// {n} replicates i / {n} at 99.9:",
              {k: o[k] for k in ("has_p", "p_lo", "p_hi", "has_b", "b_lo", "b_hi", "b_note")})


if __name__ == "__main__":
    quantiles()
    cases()
