#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The expected figures of tests/stats/bootstrap_test.cpp, computed
independently of the program: the subject bootstrap of the pooled kappa of
a small table of 12 subjects and 3 raters, with the draws of
resampling_reference.py (written from the published descriptions of the
generators) and the pooled kappa written out from its formula,

    kappa = 1 - sum_i D_i / ((T - N) (1 - sum_k p_k^2)),
    D_i = (r_i^2 - sum_k r_ik^2) / r_i,   p_k = t_k / T,

in exact fractions, rounded to a double at the end. The percentile
interval is the order statistics floor((B' + 1) alpha / 2) and
floor((B' + 1) (1 - alpha / 2)) of the B' defined replicates, taken with
exact fractions of the decimal level.

Two ways of resampling the same subjects: the distinct rows of counts, and
the distinct rows of ratings by rater (each then folded to its counts).
Rows are put in the order the program keeps: rows of counts by number of
ratings, then by their counts read category 1 first; rows of ratings by
number of ratings, then by their (rater, category) pairs.

Run: /usr/bin/python3 tests/tools/bootstrap_reference.py
  (prints the test's tables in C++ initializer syntax)
"""
from fractions import Fraction
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from resampling_reference import replicate_stream, resample_times  # noqa: E402

CATEGORIES = 3
# 12 subjects, 3 raters; 0 is no rating, 1..3 a category. Category 3 is
# rare: one rating, so that a resampling misses it now and then.
CODES = [
    (1, 1, 1), (1, 1, 2), (2, 2, 2), (1, 2, 2), (1, 1, 1), (2, 2, 0),
    (1, 1, 2), (2, 2, 2), (1, 0, 1), (1, 2, 3), (2, 2, 1), (1, 1, 1),
]
RARE = 2  # 0-based


def counts_of_codes(codes):
    counts = [0] * CATEGORIES
    for c in codes:
        if c:
            counts[c - 1] += 1
    return tuple(counts)


def rater_cells(codes):
    return tuple((g, c - 1) for g, c in enumerate(codes) if c)


def distinct(keys, order):
    times = {}
    for k in keys:
        times[k] = times.get(k, 0) + 1
    rows = sorted(times, key=order)
    return rows, [times[r] for r in rows]


def count_order(counts):
    return (sum(counts), counts)


def rater_order(cells):
    return (len(cells), cells)


def pooled_kappa(count_rows, times):
    """The pooled kappa of rows of counts with multiplicities, or None."""
    n = sum(times)
    total = sum(w * sum(r) for r, w in zip(count_rows, times))
    if n == 0 or total == n:
        return None
    t = [sum(w * r[k] for r, w in zip(count_rows, times)) for k in range(CATEGORIES)]
    chance = 1 - sum(Fraction(tk, total) ** 2 for tk in t)
    if chance == 0:
        return None
    d = sum(w * Fraction(sum(r) ** 2 - sum(x * x for x in r), sum(r)) for r, w in zip(count_rows, times) if w)
    return float(1 - d / ((total - n) * chance))


def category_total(count_rows, times, k):
    return sum(w * r[k] for r, w in zip(count_rows, times)), sum(w * sum(r) for r, w in zip(count_rows, times))


def percentile(values, level_text):
    """The percentile interval (lower, upper) or None, and B'."""
    kept = sorted(v for v in values if v is not None)
    b = len(values)
    level = Fraction(level_text)
    if 10 * (b - len(kept)) > b:
        return None, len(kept)
    alpha = 1 - level / 100
    k_lo = (len(kept) + 1) * alpha / 2
    k_hi = (len(kept) + 1) * (1 - alpha / 2)
    k_lo = k_lo.numerator // k_lo.denominator
    k_hi = k_hi.numerator // k_hi.denominator
    if k_lo < 1 or k_hi > len(kept):
        return None, len(kept)
    return (kept[k_lo - 1], kept[k_hi - 1]), len(kept)


def resampled(by_raters):
    """The resampled rows and their multiplicities, and a function giving
    the rows of counts and multiplicities for new multiplicities."""
    if not by_raters:
        rows, times = distinct([counts_of_codes(c) for c in CODES], count_order)
        return rows, times, lambda new: (rows, new)
    rows, times = distinct([rater_cells(c) for c in CODES], rater_order)

    def folded(new):
        table = {}
        for cells, w in zip(rows, new):
            counts = [0] * CATEGORIES
            for _, c in cells:
                counts[c] += 1
            key = tuple(counts)
            table[key] = table.get(key, 0) + w
        keys = sorted(table, key=count_order)
        return keys, [table[k] for k in keys]
    return rows, times, folded


def main():
    print("// bootstrap_reference.py: name, by raters, seed, B, level, lower, upper, kept, rare left out")
    for name, by_raters, seed, b, level in (("counts", False, 20240611, 200, "95"),
                                            ("raters", True, 20240611, 200, "95"),
                                            ("counts 90", False, 7, 200, "90"),
                                            ("raters 80", True, 99, 200, "80")):
        rows, times, fold = resampled(by_raters)
        kappas = []
        rare_left_out = 0
        for rep in range(b):
            g = replicate_stream(seed, rep)
            count_rows, count_times = fold(resample_times(g, list(times)))
            kappas.append(pooled_kappa(count_rows, count_times))
            t_rare, total = category_total(count_rows, count_times, RARE)
            if t_rare == 0 or t_rare == total:
                rare_left_out += 1
        interval, kept = percentile(kappas, level)
        lower, upper = interval
        print(f'        {{"{name}", {str(by_raters).lower()}, {seed}u, {b}, {level}, {lower!r}, {upper!r}, '
              f'{kept}, {rare_left_out}}},')

    print("// The jackknife of the overall kappa over the rows of counts: counts, times, value.")
    rows, times, fold = resampled(False)
    for i, row in enumerate(rows):
        fewer = list(times)
        fewer[i] -= 1
        print(f"        {{{{{', '.join(map(str, row))}}}, {times[i]}, {pooled_kappa(*fold(fewer))!r}}},")
    print("// The same over the rows of ratings by rater: (rater, category) pairs, times, value.")
    rows, times, fold = resampled(True)
    for i, row in enumerate(rows):
        fewer = list(times)
        fewer[i] -= 1
        pairs = ", ".join(f"{{{g}, {c}}}" for g, c in row)
        print(f"        {{{{{pairs}}}, {times[i]}, {pooled_kappa(*fold(fewer))!r}}},")
    return 0


if __name__ == "__main__":
    sys.exit(main())
