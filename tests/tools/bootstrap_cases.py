#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The expected files of tests/e2e/bootstrap.cases, computed outside the
program:

- twelve_codes: the 12 subjects of bootstrap_reference.py as a data file in
  the code form, --json --bootstrap 1000 (seed 1): the subjects are
  resampled with their ratings by rater; the pooled kappa's percentile and
  BCa intervals (bca_reference.py, the jackknife over the distinct rows of
  ratings with one subject fewer each), and category 3, rated once, left
  out of every replicate that misses its subject (more than 10%: no
  intervals).
- full_agreement: the bundled data file of four raters who always agree
  (count form), --ci --bootstrap 200 --seed 5: every defined replicate of
  every estimate is 1, so both percentile limits are 1 and BCa is missing
  (every replicate equal); a category is left out of the replicates that
  miss it. Its table of linearized intervals is worked by hand: every
  value 1 with standard error 0.
- many_subjects: a counts table of six rows weighted to 12,000,001 subjects,
  imported with --weight and analysed directly, --ci --json --bootstrap
  200: past 10^7 subjects each resample draws the rows' multiplicities as
  binomial variates (binomial_reference.py); the pooled kappa of the table
  and its percentile and BCa intervals (the jackknife over the six rows),
  which hold the estimate.

Run: /usr/bin/python3 tests/tools/bootstrap_cases.py DIRECTORY
(DIRECTORY: tests/e2e/bootstrap) writes the expected files.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import scipy.stats  # noqa: F401
except ImportError:
    # Without scipy, bca_reference's normal distribution is the standard
    # library's (AS 241 for the quantile, erf for the distribution function).
    import statistics
    import types
    stats = types.ModuleType("scipy.stats")
    stats.norm = types.SimpleNamespace(ppf=statistics.NormalDist().inv_cdf, cdf=statistics.NormalDist().cdf)
    sys.modules["scipy"] = types.ModuleType("scipy")
    sys.modules["scipy.stats"] = stats
from bootstrap_reference import (CODES, RARE, category_total, pooled_kappa,  # noqa: E402
                                 resampled)
from bca_reference import bca  # noqa: E402
import binomial_reference  # noqa: E402
from resampling_reference import replicate_stream, resample_times  # noqa: E402

NOTE = {"none": None, "too_many_left_out": "more than 10% of the replicates left out",
        "every_replicate_equal": "every replicate equal"}


def twelve_codes(directory):
    b, seed = 1000, 1
    rows, times, fold = resampled(True)
    kappas, rare_left_out = [], 0
    for rep in range(b):
        count_rows, count_times = fold(resample_times(replicate_stream(seed, rep), list(times)))
        kappas.append(pooled_kappa(count_rows, count_times))
        t_rare, total = category_total(count_rows, count_times, RARE)
        if t_rare == 0 or t_rare == total:
            rare_left_out += 1
    estimate = pooled_kappa(*fold(times))
    jackknife = []
    for i in range(len(rows)):
        fewer = list(times)
        fewer[i] -= 1
        jackknife.append((pooled_kappa(*fold(fewer)), times[i]))
    r = bca(estimate, kappas, jackknife, "95")
    assert r["has_p"] and r["has_b"], r
    notes = []
    if r["p_excl"]:
        notes.append("the percentile interval excludes the estimate")
    if r["b_excl"]:
        notes.append("the BCa interval excludes the estimate")
    assert 10 * rare_left_out > b, rare_left_out
    part = {
        "B": b, "seed": seed,
        "overall": {"estimate": estimate,
                    "bootstrap": {"percentile": [r["p_lo"], r["p_hi"]], "bca": [r["b_lo"], r["b_hi"]],
                                  "left_out": r["left_out"], "note": "; ".join(notes) or None}},
        "category": [{}, {}, {"bootstrap": {"percentile": None, "bca": None, "left_out": rare_left_out,
                                            "note": NOTE["too_many_left_out"]}}],
    }
    case = os.path.join(directory, "twelve_codes")
    os.makedirs(case, exist_ok=True)
    with open(os.path.join(case, "data.dat"), "w", newline="\n") as f:
        f.write("Title: twelve subjects, three raters, a rare third category\n")
        f.write("TABLE 3\nCATEGORIES 3\nRATERS 3\nSUBJECTS 12\nDATA\n")
        for codes in CODES:
            f.write(" ".join(map(str, codes)) + "\n")
    with open(os.path.join(case, "data.json.part.expected"), "w", newline="\n") as f:
        f.write(json.dumps(part) + "\n")
    # The report itself is the classic one, checked elsewhere.
    with open(os.path.join(case, "data.out.start.expected"), "w", newline="\n") as f:
        f.write("Agreon Kappa V1.0 - many-rater agreement on nominal scales\n")


# The bundled full agreement: rows of counts in the program's order (by
# number of ratings, then counts read category 1 first), with their subjects.
FULL_ROWS = [(0, 0, 4), (0, 4, 0), (4, 0, 0)]
FULL_TIMES = [3, 3, 4]


def full_agreement(directory):
    b, seed = 200, 5
    left_out = [0, 0, 0]
    overall_left_out = 0
    for rep in range(b):
        drawn = resample_times(replicate_stream(seed, rep), list(FULL_TIMES))
        present = [drawn[i] > 0 for i in range(3)]
        # Category j is the one of row 2 - j; it is undefined when absent
        # (and, alone, when it holds every rating).
        for j in range(3):
            row = 2 - j
            if not present[row] or sum(present) == 1:
                left_out[j] += 1
        if sum(present) == 1:
            overall_left_out += 1
    assert all(10 * x <= b for x in left_out), left_out

    def line(name, left, notes):
        cells = f"{name:<22}{'1.000':<10}{'1.000':<10}{'-':<10}{'-':<10}"
        return cells + (f"{left:<8}  ({notes})" if notes else f"{left}")

    text = [
        "*** Confidence intervals ***",
        "",
        "Estimate              Value     s.e.      95% interval",
    ]
    one = f"{'1.000':<10}{'0.000':<10}{'1.000':<10}1.000     (1)"
    # Each category is rated by 3 or 4 subjects, fewer than the 32 below
    # which its kappa's interval is marked.
    for j in range(3):
        text.append(f"{'Kappa, category # ' + str(j + 1):<22}" + one[:-1] + ", 2)")
    text += ["", f"{'Kappa, overall':<22}" + one, ""]
    for name in ("Gwet's AC1", "Brennan-Prediger", "Krippendorff's alpha", "Percent agreement"):
        text.append(f"{name:<22}" + one)
    text.append(f"{'Cohen/Conger kappa':<22}{'-':<10}{'-':<10}{'-':<10}{'-':<10}(3)")
    text += [
        "",
        "Method: linearized standard errors over subjects (not under H0); 95% intervals: estimate +/- t x s.e., "
        "t of Student's t with 9 degrees of freedom, clipped to [-1, 1] (percent agreement to [0, 1]).",
        "(1) standard error 0, the interval has zero width.",
        "(2) few subjects rate this category: the interval may be too narrow, see --bootstrap.",
        "(3) raters are not identified in the count form.",
        "",
        f"Subject bootstrap: {b} resamples of the subjects, seed {seed}; 95% intervals.",
        "",
        "Estimate              Percentile          BCa                 Left out",
    ]
    for j in range(3):
        text.append(line("Kappa, category # " + str(j + 1), left_out[j], "4"))
    text.append(line("Kappa, overall", overall_left_out, "4"))
    for name in ("Gwet's AC1", "Brennan-Prediger", "Krippendorff's alpha", "Percent agreement"):
        text.append(line(name, 0, "4"))
    text.append(f"{'Cohen/Conger kappa':<22}{'-':<10}{'-':<10}{'-':<10}{'-':<10}-")
    text += [
        "",
        "Method: percentile, the replicates' order statistics at the level's tails; BCa, the same",
        "corrected for bias and for skewness (the jackknife's acceleration). Left out: the replicates",
        "where the estimate is undefined, not counted in its intervals.",
        "(4) BCa: every replicate equal.",
        "",
    ]
    case = os.path.join(directory, "full_agreement")
    os.makedirs(case, exist_ok=True)
    with open(os.path.join(case, "data.out.end.expected"), "w", newline="\n") as f:
        f.write("\n".join(text) + "\n")


# Rows of counts of four ratings in three categories, in the program's
# order (by number of ratings, then counts read category 1 first), each
# with its weight: 12,000,001 subjects. (A weight of 2,000,003 in the second
# row would put category 3's z, 5062.6466, where its double and float
# round apart at the third decimal: the driver reads the classic figures as
# floats.)
MANY_ROWS = [(0, 0, 4), (0, 1, 3), (0, 4, 0), (1, 3, 0), (2, 1, 1), (4, 0, 0)]
MANY_TIMES = [1_500_000, 2_000_001, 2_500_000, 1_000_000, 2_000_000, 3_000_000]


def many_subjects(directory):
    b, seed = 200, 1
    assert sum(MANY_TIMES) > binomial_reference.DRAW_LIMIT
    kappas = [pooled_kappa(MANY_ROWS, binomial_reference.resample_times(replicate_stream(seed, rep), MANY_TIMES))
              for rep in range(b)]
    estimate = pooled_kappa(MANY_ROWS, MANY_TIMES)
    jackknife = []
    for i in range(len(MANY_ROWS)):
        fewer = list(MANY_TIMES)
        fewer[i] -= 1
        jackknife.append((pooled_kappa(MANY_ROWS, fewer), MANY_TIMES[i]))
    r = bca(estimate, kappas, jackknife, "95")
    assert r["has_p"] and r["has_b"] and not r["p_excl"] and not r["b_excl"], r
    subjects = sum(MANY_TIMES)
    ratings = 4 * subjects
    part = {
        "B": b, "seed": seed, "analysis": "direct", "layout": "counts", "subjects": subjects, "ratings": ratings,
        "overall": {"estimate": estimate,
                    "bootstrap": {"percentile": [r["p_lo"], r["p_hi"]], "bca": [r["b_lo"], r["b_hi"]],
                                  "left_out": 0, "note": None}},
    }
    case = os.path.join(directory, "many_subjects")
    os.makedirs(case, exist_ok=True)
    with open(os.path.join(case, "counts.csv"), "w", newline="\n") as f:
        f.write("a,b,c,n\n")
        for row, times in zip(MANY_ROWS, MANY_TIMES):
            f.write(",".join(map(str, row)) + f",{times}\n")
    with open(os.path.join(case, "counts.json.part.expected"), "w", newline="\n") as f:
        f.write(json.dumps(part) + "\n")
    with open(os.path.join(case, "counts.out.start.expected"), "w", newline="\n") as f:
        f.write("Agreon Kappa V1.0 - many-rater agreement on nominal scales\n\nTITLE: COUNTS.CSV\n")
        f.write(f"Table 'counts.csv', counts layout: {subjects} subjects, 3 categories, {ratings} ratings, "
                "4 ratings per subject\n")
        f.write(f"Analysed directly: {subjects} subjects are more than a data file holds (5500)\n")
    print(f"many_subjects: Imported {subjects} subjects, 3 categories: {ratings} ratings read, 0 missing cells, "
          "0 subjects left out")


def main():
    directory = sys.argv[1]
    twelve_codes(directory)
    full_agreement(directory)
    many_subjects(directory)
    return 0


if __name__ == "__main__":
    sys.exit(main())
