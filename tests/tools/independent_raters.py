#!/usr/bin/env python3
"""Agreement figures of identified raters, computed independently of agreon.

Python 3 standard library only; exact rational arithmetic (fractions.Fraction)
for everything but the square roots.

Usage:
    independent_raters.py TABLE...
    independent_raters.py --check DIR   checks itself on DIR's tables (the
                                        fixtures of tests/stats/raters)
                                        against published and hand figures

Each TABLE is a file of one subject a line, one comma-separated field per
rater: a whole number (the category) or an empty field (no rating).  For
each table it prints, as JSON:

  conger   irrCAC's conger.kappa.raw (unweighted), transcribed from its R
           code line by line on the n x r matrix with missing ratings: pa,
           pe, the coefficient and its standard error.  Raters without any
           rating are dropped (irrCAC's p_gk would be 0/0 for them), and so
           are subjects without any rating (as irrCAC asks).
  cohen    for a table of two raters: Cohen's kappa over the subjects both
           rated and the delta-method standard error
           sqrt(sum (k*_i - mean)^2 / (n (n - 1))).
  pooled   the pooled kappa 1 - sum_i D_i / ((T - N) (1 - sum_k p_k^2)),
           D_i = (r_i^2 - sum_k r_ik^2) / r_i, p_k = t_k / T, from the dense
           counts of the table; and the same kappa of the table with each
           rater's column removed ("without", null where undefined).
  pairs    Cohen's kappa of every pair of raters over the subjects both
           rated (null with fewer than two such subjects or pe = 1).
  raters   per rater: pairs = sum over its subjects of (r_i - 1), agreeing =
           sum of (r_ic - 1), c its category.

The categories are those used in the table; all figures here are unweighted.
"""

import json
import math
import sys
from fractions import Fraction as F


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                continue
            rows.append([int(x) if x.strip() else None for x in line.split(",")])
    return rows


def drop_empty(rows):
    """Leaves out subjects without a rating and raters without a rating."""
    rows = [row for row in rows if any(x is not None for x in row)]
    if not rows:
        return rows
    keep = [g for g in range(len(rows[0])) if any(row[g] is not None for row in rows)]
    return [[row[g] for g in keep] for row in rows]


def conger_kappa_raw(ratings):
    """irrCAC conger.kappa.raw, weights = identity, N = Inf."""
    ratings = drop_empty(ratings)
    n = len(ratings)
    r = len(ratings[0])
    categ = sorted({x for row in ratings for x in row if x is not None})
    q = len(categ)
    w = [[F(1) if k == l else F(0) for l in range(q)] for k in range(q)]
    # agree.mat: n x q, raters by subject and category
    agree = [[sum(1 for x in row if x == categ[k]) for k in range(q)] for row in ratings]
    agree_w = [[sum(w[k][l] * agree[i][l] for l in range(q)) for k in range(q)] for i in range(n)]
    # classif.mat: r x q, subjects by rater and category
    classif = [[sum(1 for i in range(n) if ratings[i][g] == categ[k]) for k in range(q)] for g in range(r)]
    ri = [sum(agree[i]) for i in range(n)]
    sum_q = [sum(agree[i][k] * (agree_w[i][k] - 1) for k in range(q)) for i in range(n)]
    n2more = sum(1 for x in ri if x >= 2)
    pa = sum(F(sum_q[i], ri[i] * (ri[i] - 1)) for i in range(n) if ri[i] >= 2) / n2more
    ng = [sum(classif[g]) for g in range(r)]
    pgk = [[F(classif[g][k], ng[g]) for k in range(q)] for g in range(r)]
    p_mean = [sum(pgk[g][k] for g in range(r)) / r for k in range(q)]
    s2kl = [[(sum(pgk[g][k] * pgk[g][l] for g in range(r)) - r * p_mean[k] * p_mean[l]) / (r - 1)
             for l in range(q)] for k in range(q)]
    if q >= 2:
        pe = sum(w[k][l] * (p_mean[k] * p_mean[l] - s2kl[k][l] / r) for k in range(q) for l in range(q))
    else:
        pe = F(1, 10**15)
    kappa = (pa - pe) / (1 - pe)

    # lamda.ig.mat
    epsi = [[1 if ratings[i][g] is not None else 0 for g in range(r)] for i in range(n)]
    lamda = [[F(0)] * r for _ in range(n)]
    for k in range(q):
        lamda_k = [[F(0)] * r for _ in range(n)]
        for l in range(q):
            for i in range(n):
                for g in range(r):
                    delta = 1 if ratings[i][g] == categ[l] else 0
                    lamda_k[i][g] += w[k][l] * (delta - (epsi[i][g] - F(ng[g], n)) * pgk[g][l])
        for i in range(n):
            for g in range(r):
                lamda_k[i][g] *= F(n, ng[g])
                lamda[i][g] += lamda_k[i][g] * (r * p_mean[k] - pgk[g][k])
    pe_i = [sum(lamda[i]) / (r * (r - 1)) for i in range(n)]
    den = [ri[i] * (ri[i] - 1) for i in range(n)]
    den = [d - (1 if d == 0 else 0) for d in den]
    pa_i = [F(sum_q[i], den[i]) for i in range(n)]
    pe_r2 = [pe if ri[i] >= 2 else F(0) for i in range(n)]
    c_i = [F(n, n2more) * (pa_i[i] - pe_r2[i]) / (1 - pe) for i in range(n)]
    c_x = [c_i[i] - 2 * (1 - kappa) * (pe_i[i] - pe) / (1 - pe) for i in range(n)]
    var = sum((x - kappa) ** 2 for x in c_x) / (n * (n - 1))
    return {"pa": float(pa), "pe": float(pe), "kappa": float(kappa), "se": math.sqrt(var),
            "subjects": n, "paired": n2more, "mean_term_minus_kappa": float(sum(c_x) / n - kappa)}


def cohen(rows, a, b):
    """Cohen's kappa of raters a and b over the subjects both rated, with the
    delta-method terms k*_i = [(agree_i - pe) - (1 - k)(pB_{a_i} + pA_{b_i} - 2 pe)] / (1 - pe)."""
    shared = [(row[a], row[b]) for row in rows if row[a] is not None and row[b] is not None]
    n = len(shared)
    if n == 0:
        return None
    cats = sorted({x for pair in shared for x in pair})
    pa_ = {c: F(sum(1 for x, _ in shared if x == c), n) for c in cats}
    pb_ = {c: F(sum(1 for _, y in shared if y == c), n) for c in cats}
    po = F(sum(1 for x, y in shared if x == y), n)
    pe = sum(pa_[c] * pb_[c] for c in cats)
    if pe == 1:
        return None
    kappa = (po - pe) / (1 - pe)
    out = {"shared": n, "kappa": float(kappa)}
    if n >= 2:
        terms = [((1 if x == y else 0) - pe - (1 - kappa) * (pb_[x] + pa_[y] - 2 * pe)) / (1 - pe)
                 for x, y in shared]
        mean = sum(terms) / n
        out["se"] = math.sqrt(sum((t - mean) ** 2 for t in terms) / (n * (n - 1)))
    return out


def pooled_kappa(rows):
    """The pooled kappa from the dense counts; None where undefined."""
    counted = []
    for row in rows:
        ratings = [x for x in row if x is not None]
        if ratings:
            counted.append(ratings)
    if not counted:
        return None
    cats = sorted({x for ratings in counted for x in ratings})
    N = len(counted)
    T = sum(len(r) for r in counted)
    if T <= N:
        return None
    t = {c: sum(r.count(c) for r in counted) for c in cats}
    S = 1 - sum(F(t[c], T) ** 2 for c in cats)
    if S == 0:
        return None
    D = sum(F(len(r) ** 2 - sum(r.count(c) ** 2 for c in cats), len(r)) for r in counted)
    return float(1 - D / ((T - N) * S))


def per_rater(rows):
    r = len(rows[0])
    out = []
    for g in range(r):
        pairs = agreeing = 0
        for row in rows:
            if row[g] is None:
                continue
            ratings = [x for x in row if x is not None]
            pairs += len(ratings) - 1
            agreeing += ratings.count(row[g]) - 1
        without = pooled_kappa([[x for h, x in enumerate(row) if h != g] for row in rows])
        out.append({"pairs": pairs, "agreeing": agreeing, "without": without})
    return out


def figures(rows):
    r = len(rows[0])
    result = {"pooled": pooled_kappa(rows), "raters": per_rater(rows)}
    result["conger"] = conger_kappa_raw(rows)
    if r == 2:
        result["cohen"] = cohen(rows, 0, 1)
    result["pairs"] = {f"{g},{h}": cohen(rows, g, h) for g in range(r) for h in range(g)}
    return result


def check(directory):
    """The script against figures from outside it; exit status 1 on a miss."""
    import os
    failures = []

    def near(what, got, want, tol):
        if abs(got - want) > tol:
            failures.append(f"{what}: {got!r}, expected {want!r}")

    hand = figures(read_table(os.path.join(directory, "hand3.csv")))
    # pa = 3/5, pe = 37/75, kappa = 4/19 by hand (tests/stats/rater_agreement_test.cpp).
    near("hand3 pa", hand["conger"]["pa"], 3 / 5, 1e-15)
    near("hand3 pe", hand["conger"]["pe"], 37 / 75, 1e-15)
    near("hand3 kappa", hand["conger"]["kappa"], 4 / 19, 1e-15)
    # irrCAC's README, conger.kappa.raw(cac.raw4raters).
    kripp = figures(read_table(os.path.join(directory, "kripp12.csv")))
    near("kripp12 pa", kripp["conger"]["pa"], 0.8181818, 5e-8)
    near("kripp12 pe", kripp["conger"]["pe"], 0.2334252, 5e-8)
    near("kripp12 kappa", kripp["conger"]["kappa"], 0.76282, 5e-6)
    near("kripp12 se", kripp["conger"]["se"], 0.14917, 5e-6)
    # agreon's documented pooled kappa of these units (docs/intervals.md, section 11).
    near("kripp12 pooled", kripp["pooled"], 0.727, 5e-4)
    # statsmodels 0.13.5 cohens_kappa on the table of cohen70.csv, its
    # std_kappa widened by sqrt(n / (n - 1)).
    two = figures(read_table(os.path.join(directory, "cohen70.csv")))
    near("cohen70 kappa", two["cohen"]["kappa"], 0.5030864197530863, 1e-12)
    near("cohen70 se", two["cohen"]["se"], 0.08479806072568388, 1e-12)
    for f in failures:
        print(f)
    return 1 if failures else 0


def main(paths):
    if paths[:1] == ["--check"]:
        sys.exit(check(paths[1]))
    for path in paths:
        print(json.dumps({"table": path, **figures(read_table(path))}, indent=1))


if __name__ == "__main__":
    main(sys.argv[1:])
