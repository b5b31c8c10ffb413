#!/usr/bin/env python3
"""Tables at the edges of the documented range (counts, weights, subjects and
ratings up to 2^53), their exact figures, and a check of agreon against them.

Python 3 standard library only.  Every figure is a fractions.Fraction from
the formulas (the results section's through tests/tools/independent_kappa.py,
the linearized standard errors here from the formulas of docs/intervals.md
in their first form, over means and shares), square roots of exact
fractions to 60 bits past the double, then rounded once to a double.

    integer_edges.py --table FILE   writes the C++ table of expected figures
                                    that tests/stats/direct_kappa_test.cpp
                                    holds (tests/stats/integer_edges.inc)
    integer_edges.py --check AGREON runs AGREON on every table as a CSV of
                                    the counts layout (--weight n) and
                                    compares its JSON file with the exact
                                    figures within a relative 5e-10 (the
                                    JSON's ten digits), and the integers
                                    (subjects, ratings, df, subjects left
                                    out) exactly; the refused tables must end
                                    with their message, status 1

Linearized values (section 3 and 5 of docs/intervals.md, N subjects, T
ratings, M = T / N, p_j = t_j / T, S = 1 - sum_j p_j^2):
    kappa*_i - kappa = -(D_i - mean D) / ((M - 1) S) + (1 - kappa) (n_i - M) / (M - 1)
                       - 2 (1 - kappa) (sum_j p_j x_ij - n_i sum_j p_j^2) / (M S),
    D_i = n_i - sum_j x_ij^2 / n_i;
    kappa*_ij - kappa_j = B_j (D_ij - mean D_j) + E_j (x_ij - mean x_j) + C_j (n_i - M),
    D_ij = 2 x_ij (n_i - x_ij) / n_i, S_j = 2 p_j q_j, B_j = -1 / ((M - 1) S_j),
    E_j = -2 (1 - kappa_j) (p_j - q_j) / (M S_j), C_j = (1 - kappa_j) / (M - 1) - E_j p_j;
Krippendorff's alpha (section 7) over the n' subjects with 2 ratings or more;
    s.e. = sqrt(sum_i w_i (v_i - mean v)^2 / (N (N - 1))).
"""

import json
import math
import os
import subprocess
import sys
import tempfile
from collections import Counter
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import independent_kappa as ik  # noqa: E402

LABELS = "abc"
E53 = 2 ** 53


def scan_table(e):
    """(1, 1), (2^e, 0), (0, 2^e): (1, 1) first, so that no last row is a totals row."""
    big = 2 ** e
    return [((1, 1), 1), ((big, 0), 1), ((0, big), 1)]


def tables():
    """(name, rows of (counts, subjects)) of every table with figures."""
    out = []
    for e in range(0, 52):
        out.append(("counts 2^%d" % e, scan_table(e)))
    # 2^52: the largest count that leaves room for another row (T = 2^53).
    out.append(("counts 2^52", [((1, 1), 1), ((2 ** 52, 0), 1), ((0, 2 ** 52 - 2), 1)]))
    # Subjects past 2^31 and 2^32 (df 2^31, 2^32 + 9), and 2^52 subjects.
    for name, n in (("subjects 2^31 + 1", 2 ** 31 + 1), ("subjects 2^32 + 10", 2 ** 32 + 10),
                    ("subjects 4294967000", 4294967000)):
        a = n // 3
        out.append((name, [((2, 0), a), ((0, 2), a), ((1, 1), n - 2 * a)]))
    out.append(("subjects 2^52, ratings 2^53", [((2, 0), 2 ** 50), ((0, 2), 2 ** 50), ((1, 1), 2 ** 51)]))
    # Six rows of three categories, each weighted 2^e: ratings 15 x 2^e.
    six = [(2, 0, 0), (0, 2, 0), (1, 1, 0), (0, 1, 2), (1, 0, 2), (3, 0, 0)]
    for e in (39, 40, 43, 48):
        out.append(("six rows x 2^%d" % e, [(row, 2 ** e) for row in six]))
    # Rows of many ratings that lean to one side, whose chance deviations
    # T sum_j t_j x_ij - n_i sum_j t_j^2 pass 2^127 (ratings 2^44 to 2^49).
    for e in (44, 49):
        out.append(("leaning rows 2^%d" % e, [((2 ** e, 2 ** 20, 0), 1), ((3, 2 ** (e - 1), 1), 1),
                                               ((0, 1, 2 ** (e - 2)), 1), ((1, 1, 0), 5), ((2, 0, 0), 7)]))
    # Unequal numbers of ratings, large counts and large weights at once.
    out.append(("large counts and weights",
                [((2 ** 40, 3, 0), 2 ** 11), ((5, 2 ** 39, 7), 2 ** 12), ((1, 1, 1), 2 ** 45),
                 ((0, 2, 1), 3 ** 20)]))
    # A crosstab of 2^53 subjects (2^54 ratings): a b holds 2^51, b a 2^49.
    out.append((CROSSTAB, [((2, 0), 2 ** 52), ((1, 1), 2 ** 51), ((1, 1), 2 ** 49), ((0, 2), 2 ** 51 - 2 ** 49)]))
    return out


CROSSTAB = "crosstab 2^53 subjects"


def sqrt_fraction(x):
    """The double nearest sqrt(x), x a Fraction of 0 or more (through a root of 120 bits)."""
    if x == 0:
        return 0.0
    s = 120 - (x.numerator.bit_length() - x.denominator.bit_length()) // 2
    if s >= 0:
        return float(Fraction(math.isqrt((x.numerator << (2 * s)) // x.denominator), 1 << s))
    return float(math.isqrt(x.numerator // (x.denominator << (-2 * s))) << -s)


def merged(rows):
    rows_out = Counter()
    for counts, w in rows:
        rows_out[tuple(counts)] += w
    return [(list(c), w) for c, w in rows_out.items()]


def variance(terms, n):
    """sum_i w_i (v_i - mean)^2 / (n (n - 1)) over (v_i, w_i)."""
    weight = sum(w for _, w in terms)
    mean = sum(v * w for v, w in terms) / weight
    return sum(w * (v - mean) ** 2 for v, w in terms) / (n * (n - 1))


def exact_figures(rows):
    rows = merged(rows)
    k = len(rows[0][0])
    subjects = [(Counter({LABELS[j]: x[j] for j in range(k) if x[j]}), w) for x, w in rows]
    ref = ik.compute(subjects)
    used = ref["labels"]
    if len(used) != k:
        raise SystemExit("every category must be used")
    N = sum(w for _, w in rows)
    T = sum(sum(x) * w for x, w in rows)
    M = Fraction(T, N)
    t = [sum(x[j] * w for x, w in rows) for j in range(k)]
    p = [Fraction(tj, T) for tj in t]
    S = 1 - sum(pj * pj for pj in p)
    D = [Fraction(sum(x), 1) - Fraction(sum(v * v for v in x), sum(x)) for x, _ in rows]
    mean_d = sum(d * w for d, (_, w) in zip(D, rows)) / N
    kappa = 1 - mean_d / ((M - 1) * S)
    sp2 = sum(pj * pj for pj in p)
    overall_terms = []
    for d, (x, w) in zip(D, rows):
        n = sum(x)
        chance = sum(pj * xj for pj, xj in zip(p, x)) - n * sp2
        v = -(d - mean_d) / ((M - 1) * S) + (1 - kappa) * (n - M) / (M - 1) - 2 * (1 - kappa) * chance / (M * S)
        overall_terms.append((v, w))
    # Fewer than two subjects with two ratings or more: no standard error.
    paired_subjects = sum(w for x, w in rows if sum(x) >= 2)
    kappa_se = sqrt_fraction(variance(overall_terms, N)) if paired_subjects >= 2 else None
    category_kappa = []
    category_se = []
    for j in range(k):
        q = 1 - p[j]
        Sj = 2 * p[j] * q
        Dj = [Fraction(2 * x[j] * (sum(x) - x[j]), sum(x)) for x, _ in rows]
        mean_dj = sum(d * w for d, (_, w) in zip(Dj, rows)) / N
        kj = 1 - mean_dj / ((M - 1) * Sj)
        B = -1 / ((M - 1) * Sj)
        E = -2 * (1 - kj) * (p[j] - q) / (M * Sj)
        C = (1 - kj) / (M - 1) - E * p[j]
        mean_x = Fraction(t[j], N)
        terms = [(B * (d - mean_dj) + E * (x[j] - mean_x) + C * (sum(x) - M), w) for d, (x, w) in zip(Dj, rows)]
        category_kappa.append(kj)
        category_se.append(sqrt_fraction(variance(terms, N)) if paired_subjects >= 2 else None)
    # Krippendorff's alpha over the paired subjects.
    paired = [(x, w) for x, w in rows if sum(x) >= 2]
    n2 = sum(w for _, w in paired)
    R = sum(sum(x) * w for x, w in paired)
    rbar = Fraction(R, n2)
    tp = [sum(x[j] * w for x, w in paired) for j in range(k)]
    pi = [Fraction(tj, R) for tj in tp]
    pe = sum(v * v for v in pi)
    pa1 = sum(Fraction(sum(v * (v - 1) for v in x) * w, sum(x) - 1) for x, w in paired) / (n2 * rbar)
    eps = Fraction(1, R)
    pa = (1 - eps) * pa1 + eps
    alpha = (pa - pe) / (1 - pe)
    alpha1 = (pa1 - pe) / (1 - pe)
    alpha_terms = []
    for x, w in paired:
        n = sum(x)
        a = Fraction(sum(v * (v - 1) for v in x), rbar * (n - 1)) - pa * (n - rbar) / rbar
        e = sum(xj * pij for xj, pij in zip(x, pi)) / rbar - pe * (n - rbar) / rbar
        alpha_terms.append(((a - pe) / (1 - pe) - 2 * (1 - alpha1) * (e - pe) / (1 - pe), w))
    alpha_se = sqrt_fraction(variance(alpha_terms, n2)) if n2 >= 2 else None
    assert Fraction(ref["exact"]["kappa"]) == kappa
    return {
        "subjects": N, "ratings": T, "df": N - 1, "alpha_df": n2 - 1,
        "po": ref["overall"]["po"], "pe": ref["overall"]["pe"], "kappa": float(kappa),
        "se0": ref["overall"]["se0"], "z": ref["overall"]["z"],
        "category_kappa": [float(v) for v in category_kappa], "category_se0": [c["se0"] for c in ref["category"]],
        "kappa_se": kappa_se, "category_se": category_se,
        "ac1": ref["coefficients"]["gwet_ac1"]["value"], "bp": ref["coefficients"]["brennan_prediger"]["value"],
        "alpha": float(alpha), "alpha_se": alpha_se,
    }


def cpp(x):
    """A double as C++ source; `none` (the test's NaN) for a figure the table has not."""
    return repr(float(x)) if x is not None else "none"


def write_table(path):
    lines = ["// Written by tests/tools/integer_edges.py --table: the exact figures of the",
             "// tables at the edges of the range, each rounded once to a double.",
             "// name, rows (counts, subjects), N, T, df, Po, Pe, kappa, s.e.0, z,",
             "// category kappas, their s.e.0, kappa's s.e., the categories' s.e.,",
             "// AC1, Brennan-Prediger, alpha, alpha's s.e."]
    for name, rows in tables():
        f = exact_figures(rows)
        row_text = ", ".join("{{%s}, %d}" % (", ".join(str(v) for v in c), w) for c, w in rows)
        lines.append('{"%s", {%s},' % (name, row_text))
        lines.append(" %d, %d, %d, %s, %s, %s, %s, %s," % (f["subjects"], f["ratings"], f["df"], cpp(f["po"]),
                                                        cpp(f["pe"]), cpp(f["kappa"]), cpp(f["se0"]), cpp(f["z"])))
        lines.append(" {%s}, {%s}, %s, {%s}," % (", ".join(cpp(v) for v in f["category_kappa"]),
                                                 ", ".join(cpp(v) for v in f["category_se0"]), cpp(f["kappa_se"]),
                                                 ", ".join(cpp(v) for v in f["category_se"])))
        lines.append(" %s, %s, %s, %s}," % (cpp(f["ac1"]), cpp(f["bp"]), cpp(f["alpha"]), cpp(f["alpha_se"])))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


# Tables that are refused or end without figures: the CSV, the options, the
# status and the message (or the summary line for a completed run).
def refused_tables():
    header = "a,b,n\n"
    return [
        ("weight 2^53 + 1", header + "1,1,%d\n" % (E53 + 1), 1,
         "Table 't.csv' line 2 column 3: '%d' is not a number of subjects for --weight (a whole number from 1 to "
         "2^53)..." % (E53 + 1)),
        ("count 2^53 + 1", header + "%d,0,1\n" % (E53 + 1), 1,
         "Table 't.csv' line 2 column 1: '%d' is not a count (a whole number from 0 to 2^53)..." % (E53 + 1)),
        # A weight of 2^53 leaves room for no other subject: one row.
        ("weight 2^53", header + "1,0,%d\n" % E53, 1, "Table 't.csv': All ratings in one category, kappa undefined..."),
        ("count 2^53, one category", header + "%d,0,1\n" % E53, 1,
         "Table 't.csv': All ratings in one category, kappa undefined..."),
        ("1100 rows of 2^53 without a rating", header + "1,1,1\n2,0,1\n" + "0,0,%d\n" % E53 * 1100, 1,
         "Table 't.csv' line 4: more than 2^53 subjects..."),
        ("ratings past 2^53", header + "1,1,%d\n2,0,%d\n" % (2 ** 52, 2 ** 52 + 1), 1,
         "Table 't.csv' line 3: more than 2^53 ratings..."),
        ("subjects left out past 2^53", header + "1,1,2\n0,0,%d\n0,0,2\n" % (E53 - 3), 1,
         "Table 't.csv' line 4: more than 2^53 subjects..."),
    ]


def left_out_tables():
    """Tables with subjects left out: (name, CSV, subjects left out)."""
    header = "a,b,n\n"
    return [
        ("2^53 - 2 left out", header + "2,0,1\n0,0,%d\n1,1,1\n" % (E53 - 3) + "0,0,1\n", E53 - 2),
        ("1000 rows of 2^43 left out", header + "2,0,1\n1,1,1\n" + "0,0,%d\n" % 2 ** 43 * 1000, 1000 * 2 ** 43),
    ]


def run(agreon, directory, csv_text, layout=("--layout", "counts", "--weight", "n")):
    path = os.path.join(directory, "t.csv")
    for name in ("t.out", "t.json"):
        if os.path.exists(os.path.join(directory, name)):
            os.remove(os.path.join(directory, name))
    with open(path, "w") as f:
        f.write(csv_text)
    return subprocess.run([agreon, "--import", "t.csv"] + list(layout) + ["--direct", "--ci", "--json"],
                          cwd=directory, capture_output=True, text=True, timeout=60)


def close(actual, expected, what, failures, tolerance=5e-10):
    if expected is None:
        if actual is not None:
            failures.append("%s: %r where none is expected" % (what, actual))
        return
    if actual is None or abs(actual - expected) > tolerance * abs(expected) + 1e-300:
        failures.append("%s: %r, exact %r" % (what, actual, expected))


def check(agreon):
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        for name, rows in tables():
            f = exact_figures(rows)
            k = len(rows[0][0])
            if name == CROSSTAB:
                aa, ab, ba, bb = (w for _, w in rows)
                done = run(agreon, directory, ",a,b\na,%d,%d\nb,%d,%d\n" % (aa, ab, ba, bb),
                           ("--layout", "crosstab", "--per-rater"))
                # Each rater's subjects and ratings by category, a blank
                # after each number of 16 digits.
                text = ""
                if done.returncode == 0:
                    with open(os.path.join(directory, "t.out"), newline="") as report:
                        text = report.read()
                po = "%.3f" % float(Fraction(aa + bb, aa + ab + ba + bb))
                for line in ("  1 Rater 1               %d %s " % (f["subjects"], po),
                             "  1 Rater 1               %d %d\r\n" % (aa + ab, ba + bb),
                             "  2 Rater 2               %d %d\r\n" % (aa + ba, ab + bb)):
                    if line not in text:
                        failures.append("%s: the report has no line %r" % (name, line))
            else:
                csv_text = ",".join(LABELS[:k]) + ",n\n" + "".join(
                    ",".join(str(v) for v in c) + ",%d\n" % w for c, w in rows)
                done = run(agreon, directory, csv_text)
            if done.returncode != 0:
                failures.append("%s: status %d: %s" % (name, done.returncode, done.stderr.strip()))
                continue
            with open(os.path.join(directory, "t.json")) as j:
                got = json.load(j)
            for key in ("subjects", "ratings", "df"):
                if got[key] != f[key]:
                    failures.append("%s: %s %r, exact %r" % (name, key, got[key], f[key]))
            with open(os.path.join(directory, "t.out"), newline="") as report:
                text = report.read()
            if ("Student's t with %d degrees of freedom" % f["df"]) not in text:
                failures.append("%s: the report does not give %d degrees of freedom" % (name, f["df"]))
            o = got["overall"]
            for key, exact in (("po", f["po"]), ("pe", f["pe"]), ("kappa", f["kappa"]), ("se0", f["se0"]),
                               ("z", f["z"]), ("estimate", f["kappa"]), ("se", f["kappa_se"])):
                close(o[key], exact, "%s: overall %s" % (name, key), failures)
            for j in range(k):
                c = got["category"][j]
                close(c["kappa"], f["category_kappa"][j], "%s: kappa_%d" % (name, j + 1), failures)
                close(c["se0"], f["category_se0"][j], "%s: se0_%d" % (name, j + 1), failures)
                close(c["se"], f["category_se"][j], "%s: se_%d" % (name, j + 1), failures)
            co = got["coefficients"]
            close(co["gwet_ac1"]["value"], f["ac1"], name + ": AC1", failures)
            close(co["brennan_prediger"]["value"], f["bp"], name + ": Brennan-Prediger", failures)
            close(co["krippendorff_alpha"]["value"], f["alpha"], name + ": alpha", failures)
            close(co["krippendorff_alpha"]["se"], f["alpha_se"], name + ": alpha s.e.", failures)
            if co["krippendorff_alpha"]["df"] != f["alpha_df"]:
                failures.append("%s: alpha df %r, exact %r" % (name, co["krippendorff_alpha"]["df"], f["alpha_df"]))
        for name, csv_text, status, message in refused_tables():
            done = run(agreon, directory, csv_text)
            if done.returncode != status or message not in done.stdout + done.stderr:
                failures.append("%s: status %d, %r where %r is expected" % (name, done.returncode,
                                                                          (done.stdout + done.stderr).strip(),
                                                                          message))
        for name, csv_text, left_out in left_out_tables():
            done = run(agreon, directory, csv_text)
            summary = "%d subjects left out" % left_out
            if done.returncode != 0 or summary not in done.stdout:
                failures.append("%s: status %d, %r where %r is expected" % (name, done.returncode,
                                                                          done.stdout.strip(), summary))
    for line in failures:
        print(line)
    print("%d failures" % len(failures))
    return 1 if failures else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--table":
        write_table(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "--check":
        return check(argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
