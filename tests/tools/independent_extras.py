#!/usr/bin/env python3
"""Percent agreement, subject-weighted Fleiss kappa, Cohen's and Conger's kappa,
benchmark bands and per-rater figures, computed independently of agreon.

Python 3 with scipy (Student t quantile, normal distribution).  Sums are exact
(fractions.Fraction); only square roots, quantiles and probabilities are floats.

Usage:
    independent_extras.py [--level L] DATAFILE
    independent_extras.py --layout wide|long|counts|crosstab [--id C] [--rater C]
                          [--label C] [--weight C] [--level L] TABLE.csv
    --import TABLE.csv stands for a CSV table (wide unless --layout or --long);
    --ci, --json and --direct are accepted and ignored, so that agreon's own
    command lines can be given.  Without --layout or --import the file is a
    keyword data file.

Input
  A keyword data file: lines before the first line that starts with TITLE
  (any case, not indented) are comments; "Rater N = name" and
  "Category N = label" comment lines name raters and categories.  After the
  TITLE line come the words TABLE, CATEGORIES, RATERS, SUBJECTS (each word
  only has to start with the keyword), each followed by a whole number, then a
  line starting with DATA (the rest of the SUBJECTS line counts as a first
  candidate), then whitespace-separated whole numbers:
    TABLE 1  contingency: CATEGORIES x CATEGORIES counts, cell (a, b) = the
             subjects rater 1 put in a and rater 2 in b.
    TABLE 2  counts: SUBJECTS rows of CATEGORIES counts (raters unknown).
    TABLE 3  codes: SUBJECTS rows of RATERS codes, 0 = no rating.
    TABLE 4  patterns: rows of RATERS codes and a frequency, until the
             frequencies add up to SUBJECTS.
  A CSV table with --layout: as tests/tools/independent_kappa.py reads it, rater
  identity kept for wide (a column per rater), long (subject, rater, label;
  raters in order of first appearance) and crosstab (rows = rater 1).
  Subjects without any rating are left out.

Notation: N subjects with a rating (weights counted), x_ik ratings of subject i
in category k, r_i = sum_k x_ik, n2 = subjects with r_i >= 2, T = sum r_i,
t_k = sum_i x_ik, p_k = t_k / T.  Variances sum over all N subjects.  t(df) is
scipy.stats.t.ppf((1 + L/100) / 2, df), Phi is scipy.stats.norm.cdf.

percent_agreement (irrCAC pa.coeff.raw, i.e. bp.coeff.raw with pe = 0)
    pa_i = sum_k x_ik (x_ik - 1) / (r_i (r_i - 1))   (r_i >= 2)
    pa = sum_{r_i >= 2} pa_i / n2
    pa*_i = (N / n2) pa_i [r_i >= 2]
    var = sum_i (pa*_i - pa)^2 / (N (N - 1)), df = N - 1
    interval pa -/+ t(df) se, clipped to [0, 1]

fleiss_subject_weighted (irrCAC fleiss.kappa.raw, unweighted)
    pi_k = (1/N) sum_i x_ik / r_i, pe = sum_k pi_k^2, kappa = (pa - pe) / (1 - pe)
    kappa_i = (N / n2) (pa_i - pe [r_i >= 2]) / (1 - pe)
    pe_i = sum_k pi_k x_ik / r_i
    kappa*_i = kappa_i - 2 (1 - kappa) (pe_i - pe) / (1 - pe)
    var = sum_i (kappa*_i - kappa)^2 / (N (N - 1)), df = N - 1,
    interval clipped to [-1, 1]; ratings_vary: the r_i are not all equal.

cohen (two raters): over the n_c subjects both rated, a_i and b_i their codes
    po = mean [a_i = b_i], pA_k, pB_k the raters' proportions over those
    subjects, pe = sum_k pA_k pB_k, kappa = (po - pe) / (1 - pe)
    kappa*_i = ((d_i - pe) - (1 - kappa)(pB_{a_i} + pA_{b_i} - 2 pe)) / (1 - pe),
    d_i = [a_i = b_i]
    var = sum_i (kappa*_i - mean kappa*)^2 / (n_c (n_c - 1)), df = n_c - 1
    (on a complete table: statsmodels' std_kappa times sqrt(n / (n - 1)), and
    irrCAC kappa2.table's s.e. times the same factor).

conger (3 to 25 raters; irrCAC conger.kappa.raw, unweighted), over the r raters
with at least one rating, n_g subjects rated by g, n_gk of them in k:
    p_gk = n_gk / n_g, pbar_k = (1/r) sum_g p_gk,
    s2_k = (sum_g p_gk^2 - r pbar_k^2) / (r - 1),
    pe = sum_k (pbar_k^2 - s2_k / r), kappa = (pa - pe) / (1 - pe)
    e_ig = [g rated i], d_igk = [g put i in k]
    lambda_ig = sum_k (N / n_g) (d_igk - (e_ig - n_g / N) p_gk) (r pbar_k - p_gk)
    pe_i = sum_g lambda_ig / (r (r - 1))
    kappa_i = (N / n2) (pa_i - pe [r_i >= 2]) / (1 - pe)
    kappa*_i = kappa_i - 2 (1 - kappa) (pe_i - pe) / (1 - pe)
    var = sum_i (kappa*_i - kappa)^2 / (N (N - 1)), df = N - 1, clipped to [-1, 1]

pooled (Fleiss' kappa of the pooled ratings)
    D_i = (r_i^2 - sum_k x_ik^2) / r_i
    kappa = 1 - sum_i D_i / ((T - N)(1 - sum_k p_k^2)); None when T <= N or
    sum_k p_k^2 = 1.  No standard error.

benchmark (irrCAC landis.koch.bf, fleiss.bf, altman.bf), bands highest first
    Landis & Koch: almost perfect (0.80,1], substantial (0.60,0.80],
      moderate (0.40,0.60], fair (0.20,0.40], slight [0.00,0.20], poor [-1,0)
    Fleiss: excellent (0.75,1], intermediate to good [0.40,0.75], poor [-1,0.40)
    Altman: very good (0.80,1], good (0.60,0.80], moderate (0.40,0.60],
      fair (0.20,0.40], poor [-1,0.20]
    estimate_band: the band holding the estimate (an estimate within 1e-12 of
    a limit is taken as on it).  For a band (a, b):
    P = (Phi((b - v)/se) - Phi((a - v)/se)) / (Phi((1 - v)/se) - Phi((-1 - v)/se)),
    cumulative sums from the top band; band = the highest band whose
    cumulative reaches L/100.  se = 0: probability 1 on the estimate's band.
    The pooled kappa has no s.e.: only its estimate_band.

per_rater (raters known), for each rater g (data file order):
    subjects rated, ratings per category,
    pairs = sum over subjects g rated of (r_i - 1),
    agreeing = sum over them of (x_{i, c_g(i)} - 1), agreement = agreeing / pairs,
    corrected = (agreement - pe) / (1 - pe), pe = sum_k p_k^2 (all ratings),
    pooled_without = the pooled kappa of the table without g's ratings,
    change = pooled_without - pooled kappa of the whole table;
    pairs of raters (25 or fewer raters): Cohen's kappa over the subjects both
    rated, with their number (None when fewer than 2 or pe = 1).

Output: one JSON document; floats are Python's repr.
"""

import argparse
import json
import math
import os
import re
import sys
from collections import Counter
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import independent_kappa as ik  # noqa: E402  (CSV reading helpers)

try:
    from scipy.stats import norm, t as student_t
except ImportError:  # pragma: no cover
    norm = student_t = None

INTEGER = re.compile(r"^[+-]?[0-9]+$")


class InputError(Exception):
    pass


# ---------------------------------------------------------------- the table

class Table:
    """labels: the q category labels; raters: names, or None when unknown;
    rows: list of (codes, weight) with codes a tuple of category indexes or
    None per rater (raters known), or (counts, weight) with a count vector."""

    def __init__(self, labels, raters, rows):
        self.labels = list(labels)
        self.raters = None if raters is None else list(raters)
        self.q = len(self.labels)
        kept = []
        for data, w in rows:
            if w == 0:
                continue
            x = self.counts_of(data)
            if sum(x) == 0:
                continue
            kept.append((tuple(data), tuple(x), w))
        self.rows = kept  # (codes or counts, count vector, weight)

    def counts_of(self, data):
        if self.raters is None:
            return list(data)
        x = [0] * self.q
        for c in data:
            if c is not None:
                x[c] += 1
        return x


# ---------------------------------------------------------------- data file

def parse_data_file(path):
    with open(path, "rb") as f:
        raw = f.read()
    raw = raw.split(b"\x1a", 1)[0]
    text = raw.decode("utf-8", errors="replace").replace("\r\n", "\n").replace("\r", "\n")
    lines = text.split("\n")
    title = None
    for n, line in enumerate(lines):
        if line[:5].upper() == "TITLE":
            title = n
            break
    if title is None:
        raise InputError("no TITLE line")
    rater_names, category_names = {}, {}
    for line in lines[:title]:
        m = re.match(r"^Rater ([0-9]+) = (.*)$", line)
        if m:
            rater_names[int(m.group(1))] = m.group(2)
        m = re.match(r"^Category ([0-9]+) = (.*)$", line)
        if m:
            category_names[int(m.group(1))] = m.group(2)

    rest = "\n".join(lines[title + 1:])
    pos = 0
    values = {}
    for key in ("TABLE", "CATEGORIES", "RATERS", "SUBJECTS"):
        m = re.compile(r"\s*(\S+)").match(rest, pos)
        if not m or not m.group(1).upper().startswith(key):
            raise InputError("%s not found" % key)
        pos = m.end()
        m2 = re.compile(r"\s*([+-]?[0-9]+)").match(rest, pos)
        if not m2:
            raise InputError("no number after %s" % key)
        values[key] = int(m2.group(1))
        pos = m2.end()
    # The DATA line: the rest of the SUBJECTS line, else the next line led by DATA.
    eol = rest.find("\n", pos)
    tail = rest[pos:] if eol < 0 else rest[pos:eol]
    if tail.upper().startswith("DATA"):
        start = len(rest) if eol < 0 else eol + 1
    else:
        start = None
        p = len(rest) if eol < 0 else eol + 1
        while p < len(rest):
            e = rest.find("\n", p)
            line = rest[p:] if e < 0 else rest[p:e]
            if line[:4].upper() == "DATA":
                start = len(rest) if e < 0 else e + 1
                break
            if e < 0:
                break
            p = e + 1
        if start is None:
            raise InputError("no DATA line")
    tokens = rest[start:].split()

    kind, q, r, n = values["TABLE"], values["CATEGORIES"], values["RATERS"], values["SUBJECTS"]
    if q < 1 or r < 1 or n < 1:
        raise InputError("CATEGORIES, RATERS and SUBJECTS must be positive")
    labels = [category_names.get(k, str(k)) for k in range(1, q + 1)]
    names = [rater_names.get(g, "Rater %d" % g) for g in range(1, r + 1)]
    it = iter(tokens)

    def number():
        try:
            tok = next(it)
        except StopIteration:
            raise InputError("incomplete data")
        if not INTEGER.match(tok):
            raise InputError("%r is not a number" % tok)
        return int(tok)

    def code():
        c = number()
        if c < 0 or c > q:
            raise InputError("code %d outside 0..%d" % (c, q))
        return None if c == 0 else c - 1

    rows = []
    if kind == 1:
        if r != 2:
            raise InputError("a contingency table has two raters")
        total = 0
        for a in range(q):
            for b in range(q):
                w = number()
                if w < 0:
                    raise InputError("negative count")
                total += w
                rows.append(((a, b), w))
        if total != n:
            raise InputError("the table holds %d subjects, SUBJECTS is %d" % (total, n))
        return Table(labels, names[:2], rows)
    if kind == 2:
        for _ in range(n):
            x = [number() for _ in range(q)]
            if min(x) < 0:
                raise InputError("negative count")
            rows.append((tuple(x), 1))
        return Table(labels, None, rows)
    if kind == 3:
        for _ in range(n):
            rows.append((tuple(code() for _ in range(r)), 1))
        return Table(labels, names, rows)
    if kind == 4:
        total = 0
        while total < n:
            codes = tuple(code() for _ in range(r))
            w = number()
            if w < 0:
                raise InputError("negative frequency")
            total += w
            if total > n:
                raise InputError("frequencies past SUBJECTS")
            rows.append((codes, w))
        return Table(labels, names, rows)
    raise InputError("TABLE %d is not 1 to 4" % kind)


# ---------------------------------------------------------------- CSV tables

def csv_table(args):
    layout = args.layout
    try:
        if layout == "counts":
            subjects, _ = ik.subjects_counts(args.table, args.id_column, args.weight_column)
            labels = ik.sort_labels({lab for cell, w in subjects if w for lab, x in cell.items() if x})
            index = {lab: k for k, lab in enumerate(labels)}
            rows = []
            for cell, w in subjects:
                x = [0] * len(labels)
                for lab, c in cell.items():
                    if c:
                        x[index[lab]] = c
                rows.append((tuple(x), w))
            return Table(labels, None, rows)
        header, body = ik.read_rows(args.table)
        if layout == "wide":
            skip = set()
            if args.id_column is not None:
                skip.add(ik.column_index(header, args.id_column, "--id"))
            cols = [c for c in range(len(header)) if c not in skip]
            names = [header[c] for c in cols]
            raw = []
            for number, row in enumerate(body, start=2):
                if len(row) > len(header):
                    raise InputError("line %d has more cells than the header" % number)
                raw.append(tuple(row[c] if c < len(row) and row[c] != "" else None for c in cols))
        elif layout == "long":
            index = []
            given = (args.id_column, args.rater_column, args.label_column)
            for position, (name, default) in enumerate(zip(given, ("subject", "rater", "label"))):
                if name is not None:
                    index.append(ik.column_index(header, name, "column"))
                elif default in header:
                    index.append(ik.column_index(header, default, "column"))
                else:
                    index.append(position)
            i_s, i_r, i_l = index
            names, seen_subject, cells = [], [], {}
            for number, row in enumerate(body, start=2):
                if len(row) <= max(index):
                    raise InputError("line %d is short" % number)
                s, g, lab = row[i_s], row[i_r], row[i_l]
                if s not in cells:
                    cells[s] = {}
                    seen_subject.append(s)
                if lab == "":
                    continue
                if g not in names:
                    names.append(g)
                if g in cells[s]:
                    raise InputError("line %d: subject %r rated by %r twice" % (number, s, g))
                cells[s][g] = lab
            raw = [tuple(cells[s].get(g) for g in names) for s in seen_subject]
        else:  # crosstab
            columns = header[1:]
            if len(body) != len(columns):
                raise InputError("the crosstab is not square")
            names = ["Rater 1", "Rater 2"]
            raw, weights = [], []
            for number, row in enumerate(body, start=2):
                if len(row) != len(header) or row[0] != columns[number - 2]:
                    raise InputError("line %d does not fit the crosstab" % number)
                for c, lab in enumerate(columns, start=1):
                    w = ik.count_of(row[c], "line %d" % number)
                    if w:
                        raw.append((row[0], lab))
                        weights.append(w)
        labels = ik.sort_labels({v for codes in raw for v in codes if v is not None})
        index = {lab: k for k, lab in enumerate(labels)}
        if layout == "crosstab":
            rows = [(tuple(index[v] for v in codes), w) for codes, w in zip(raw, weights)]
        else:
            rows = [(tuple(None if v is None else index[v] for v in codes), 1) for codes in raw]
        return Table(labels, names, rows)
    except ik.TableError as e:
        raise InputError(str(e))


# ---------------------------------------------------------------- helpers

def fl(x):
    return None if x is None else float(x)


def sqrt_or_none(v):
    if v is None or v < 0:
        return None
    return math.sqrt(v)


def interval(value, se, df, level, low, high):
    if value is None or se is None or df is None or df < 1:
        return None, None, None
    tq = float(student_t.ppf((1 + level / 100.0) / 2, df))
    v = float(value)
    return tq, max(low, v - tq * se), min(high, v + tq * se)


def estimate(value, pa, pe, var, df, level, low, high, **extra):
    se = sqrt_or_none(None if var is None else float(var))
    tq, lo, hi = interval(value, se, df, level, low, high)
    out = {"value": fl(value), "pa": fl(pa), "pe": fl(pe), "se": se, "df": df,
           "t": tq, "lower": lo, "upper": hi}
    out.update(extra)
    return out


def agreement_terms(table):
    """N, n2 and per row pa_i (0 when r_i < 2)."""
    N = sum(w for _, _, w in table.rows)
    n2 = sum(w for _, x, w in table.rows if sum(x) >= 2)
    pa_i = []
    for _, x, w in table.rows:
        ri = sum(x)
        pa_i.append(Fraction(sum(v * (v - 1) for v in x), ri * (ri - 1)) if ri >= 2 else Fraction(0))
    return N, n2, pa_i


# ---------------------------------------------------------------- coefficients

def percent_agreement(table, level):
    N, n2, pa_i = agreement_terms(table)
    if n2 == 0:
        return None
    pa = sum(p * w for p, (_, x, w) in zip(pa_i, table.rows) if sum(x) >= 2) / n2
    var = None
    if N >= 2:
        s = Fraction(0)
        for p, (_, x, w) in zip(pa_i, table.rows):
            star = Fraction(N, n2) * p if sum(x) >= 2 else Fraction(0)
            s += w * (star - pa) ** 2
        var = s / (N * (N - 1))
    return estimate(pa, pa, 0, var, N - 1 if N >= 2 else None, level, 0.0, 1.0)


def fleiss_subject_weighted(table, level):
    N, n2, pa_i = agreement_terms(table)
    if n2 == 0:
        return None
    q = table.q
    pa = sum(p * w for p, (_, x, w) in zip(pa_i, table.rows) if sum(x) >= 2) / n2
    pi = [sum(Fraction(x[k] * w, sum(x)) for _, x, w in table.rows) / N for k in range(q)]
    pe = sum(v * v for v in pi)
    vary = len({sum(x) for _, x, _ in table.rows}) > 1
    if pe == 1:
        return {"value": None, "pa": fl(pa), "pe": 1.0, "se": None, "df": None, "t": None,
                "lower": None, "upper": None, "ratings_vary": vary}
    kappa = (pa - pe) / (1 - pe)
    var = None
    if N >= 2:
        s = Fraction(0)
        for p, (_, x, w) in zip(pa_i, table.rows):
            ri = sum(x)
            two = 1 if ri >= 2 else 0
            k_i = Fraction(N, n2) * (p - pe * two) / (1 - pe)
            pe_i = sum(pi[k] * x[k] for k in range(q)) / ri
            k_star = k_i - 2 * (1 - kappa) * (pe_i - pe) / (1 - pe)
            s += w * (k_star - kappa) ** 2
        var = s / (N * (N - 1))
    return estimate(kappa, pa, pe, var, N - 1 if N >= 2 else None, level, -1.0, 1.0,
                    ratings_vary=vary)


def cohen_pair(rows, g, h, q, level=None, with_se=False):
    """Cohen's kappa of raters g and h over the subjects both rated.
    rows: (codes, x, weight)."""
    both = [(codes[g], codes[h], w) for codes, _, w in rows
            if codes[g] is not None and codes[h] is not None]
    n = sum(w for _, _, w in both)
    result = {"subjects": n, "po": None, "pe": None, "value": None}
    if n == 0:
        return result
    pA = [Fraction(0)] * q
    pB = [Fraction(0)] * q
    agree = 0
    for a, b, w in both:
        pA[a] += w
        pB[b] += w
        agree += w if a == b else 0
    pA = [v / n for v in pA]
    pB = [v / n for v in pB]
    po = Fraction(agree, n)
    pe = sum(a * b for a, b in zip(pA, pB))
    result.update({"po": fl(po), "pe": fl(pe)})
    if pe == 1:
        return result
    kappa = (po - pe) / (1 - pe)
    result["value"] = fl(kappa)
    if with_se:
        var = None
        if n >= 2:
            stars = []
            for a, b, w in both:
                d = 1 if a == b else 0
                stars.append(((d - pe) - (1 - kappa) * (pB[a] + pA[b] - 2 * pe)) / (1 - pe))
            mean = sum(s * w for s, (_, _, w) in zip(stars, both)) / n
            var = sum(w * (s - mean) ** 2 for s, (_, _, w) in zip(stars, both)) / (n * (n - 1))
        est = estimate(kappa, po, pe, var, n - 1 if n >= 2 else None, level, -1.0, 1.0)
        result.update(est)
    return result


def cohen(table, level):
    if table.raters is None or len(table.raters) != 2:
        return None
    res = cohen_pair(table.rows, 0, 1, table.q, level, with_se=True)
    return res


def conger(table, level):
    if table.raters is None or not 3 <= len(table.raters) <= 25:
        return None
    N, n2, pa_i = agreement_terms(table)
    q = table.q
    raters = [g for g in range(len(table.raters))
              if any(codes[g] is not None for codes, _, _ in table.rows)]
    r = len(raters)
    if n2 == 0 or r < 2:
        return None
    pa = sum(p * w for p, (_, x, w) in zip(pa_i, table.rows) if sum(x) >= 2) / n2
    n_g = {}
    p_gk = {}
    for g in raters:
        cnt = [0] * q
        for codes, _, w in table.rows:
            if codes[g] is not None:
                cnt[codes[g]] += w
        n_g[g] = sum(cnt)
        p_gk[g] = [Fraction(c, n_g[g]) for c in cnt]
    pbar = [sum(p_gk[g][k] for g in raters) / r for k in range(q)]
    s2 = [(sum(p_gk[g][k] ** 2 for g in raters) - r * pbar[k] ** 2) / (r - 1) for k in range(q)]
    pe = sum(pbar[k] ** 2 - s2[k] / r for k in range(q))
    out_extra = {"raters_used": r}
    if pe == 1:
        return {"value": None, "pa": fl(pa), "pe": 1.0, "se": None, "df": None, "t": None,
                "lower": None, "upper": None, "raters_used": r}
    kappa = (pa - pe) / (1 - pe)
    var = None
    if N >= 2:
        s = Fraction(0)
        for p, (codes, x, w) in zip(pa_i, table.rows):
            lam_sum = Fraction(0)
            for g in raters:
                e = 1 if codes[g] is not None else 0
                lam = Fraction(0)
                for k in range(q):
                    d = 1 if codes[g] == k else 0
                    lam += Fraction(N, n_g[g]) * (d - (e - Fraction(n_g[g], N)) * p_gk[g][k]) \
                        * (r * pbar[k] - p_gk[g][k])
                lam_sum += lam
            pe_i = lam_sum / (r * (r - 1))
            two = 1 if sum(x) >= 2 else 0
            k_i = Fraction(N, n2) * (p - pe * two) / (1 - pe)
            k_star = k_i - 2 * (1 - kappa) * (pe_i - pe) / (1 - pe)
            s += w * (k_star - kappa) ** 2
        var = s / (N * (N - 1))
    return estimate(kappa, pa, pe, var, N - 1 if N >= 2 else None, level, -1.0, 1.0, **out_extra)


def pooled_kappa_of(vectors):
    """vectors: iterable of (count vector, weight); empty vectors ignored."""
    vectors = [(x, w) for x, w in vectors if sum(x) > 0 and w]
    if not vectors:
        return None
    N = sum(w for _, w in vectors)
    T = sum(sum(x) * w for x, w in vectors)
    if T <= N:
        return None
    q = len(vectors[0][0])
    t = [sum(x[k] * w for x, w in vectors) for k in range(q)]
    s = sum(Fraction(tk, T) ** 2 for tk in t)
    if s == 1:
        return None
    D = sum(Fraction(sum(x) ** 2 - sum(v * v for v in x), sum(x)) * w for x, w in vectors)
    return 1 - D / ((T - N) * (1 - s))


# ---------------------------------------------------------------- benchmarks

SCALES = {
    "landis-koch": [  # (name, low, high, low closed, high closed)
        ("almost perfect", 0.80, 1.0, False, True),
        ("substantial", 0.60, 0.80, False, True),
        ("moderate", 0.40, 0.60, False, True),
        ("fair", 0.20, 0.40, False, True),
        ("slight", 0.00, 0.20, True, True),
        ("poor", -1.0, 0.0, True, False),
    ],
    "fleiss": [
        ("excellent", 0.75, 1.0, False, True),
        ("intermediate to good", 0.40, 0.75, True, True),
        ("poor", -1.0, 0.40, True, False),
    ],
    "altman": [
        ("very good", 0.80, 1.0, False, True),
        ("good", 0.60, 0.80, False, True),
        ("moderate", 0.40, 0.60, False, True),
        ("fair", 0.20, 0.40, False, True),
        ("poor", -1.0, 0.20, True, True),
    ],
}


def estimate_band(value, scale):
    bands = SCALES[scale]
    v = float(value)
    for _, a, b, _, _ in bands:
        for limit in (a, b):
            if abs(v - limit) <= 1e-12:
                v = limit
    for name, a, b, a_in, b_in in bands:
        above = v > a or (a_in and v == a)
        below = v < b or (b_in and v == b)
        if above and below:
            return name
    return None


def benchmark(value, se, scale, level):
    """Band probabilities of an estimate on one scale (se None: band only)."""
    if value is None:
        return None
    v = float(value)
    own = estimate_band(v, scale)
    bands = SCALES[scale]
    out = {"estimate_band": own, "band": None, "bands": []}
    if se is None:
        for name, a, b, _, _ in bands:
            out["bands"].append({"name": name, "low": a, "high": b,
                                 "probability": None, "cumulative": None})
        return out
    if se == 0:
        probs = [1.0 if name == own else 0.0 for name, _, _, _, _ in bands]
    else:
        total = norm.cdf((1 - v) / se) - norm.cdf((-1 - v) / se)
        probs = [(norm.cdf((b - v) / se) - norm.cdf((a - v) / se)) / total
                 for _, a, b, _, _ in bands]
    cum = 0.0
    for (name, a, b, _, _), p in zip(bands, probs):
        cum += float(p)
        out["bands"].append({"name": name, "low": a, "high": b,
                             "probability": float(p), "cumulative": cum})
        if out["band"] is None and cum >= level / 100.0:
            out["band"] = name
    return out


# ---------------------------------------------------------------- per rater

def per_rater(table, pooled_all):
    if table.raters is None:
        return None
    q = table.q
    T = sum(sum(x) * w for _, x, w in table.rows)
    t = [sum(x[k] * w for _, x, w in table.rows) for k in range(q)]
    pe = sum(Fraction(tk, T) ** 2 for tk in t)
    raters = []
    for g, name in enumerate(table.raters):
        rated = 0
        per_cat = [0] * q
        pairs = 0
        agreeing = 0
        for codes, x, w in table.rows:
            c = codes[g]
            if c is None:
                continue
            rated += w
            per_cat[c] += w
            pairs += (sum(x) - 1) * w
            agreeing += (x[c] - 1) * w
        agreement = Fraction(agreeing, pairs) if pairs else None
        corrected = None if agreement is None or pe == 1 else (agreement - pe) / (1 - pe)
        without = []
        for codes, x, w in table.rows:
            y = list(x)
            if codes[g] is not None:
                y[codes[g]] -= 1
            without.append((y, w))
        k_without = pooled_kappa_of(without)
        change = None if k_without is None or pooled_all is None else k_without - pooled_all
        raters.append({"number": g + 1, "name": name, "subjects": rated,
                       "ratings_per_category": per_cat, "pairs": pairs, "agreeing": agreeing,
                       "agreement": fl(agreement), "pe": fl(pe), "corrected": fl(corrected),
                       "pooled_without": fl(k_without), "change": fl(change)})
    pairs_out = None
    r = len(table.raters)
    if r <= 25:
        pairs_out = []
        for g in range(r):
            for h in range(g + 1, r):
                res = cohen_pair(table.rows, g, h, q)
                kappa = res["value"] if res["subjects"] >= 2 else None
                pairs_out.append({"raters": [g + 1, h + 1], "names": [table.raters[g], table.raters[h]],
                                  "shared": res["subjects"], "kappa": kappa})
    return {"raters": raters, "pairs": pairs_out}


# ---------------------------------------------------------------- main

def analyse(table, level):
    N, n2, _ = agreement_terms(table)
    if N == 0:
        raise InputError("no subject has a rating")
    out = {"N": N, "n2": n2, "q": table.q,
           "r": None if table.raters is None else len(table.raters),
           "level": level, "labels": table.labels,
           "raters": table.raters}
    out["percent_agreement"] = percent_agreement(table, level)
    out["fleiss_subject_weighted"] = fleiss_subject_weighted(table, level)
    out["cohen"] = cohen(table, level)
    out["conger"] = conger(table, level)
    pooled = pooled_kappa_of((x, w) for _, x, w in table.rows)
    out["pooled"] = {"value": fl(pooled)}
    bench = {}
    for key in ("fleiss_subject_weighted", "cohen", "conger"):
        est = out[key]
        if est is None or est.get("value") is None:
            continue
        bench[key] = {s: benchmark(est["value"], est["se"], s, level) for s in SCALES}
    if pooled is not None:
        bench["pooled"] = {s: benchmark(pooled, None, s, level) for s in SCALES}
    out["benchmark"] = bench
    out["per_rater"] = per_rater(table, pooled)
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("table", nargs="?")
    parser.add_argument("--import", dest="imported", metavar="TABLE",
                        help="a CSV table (as agreon's --import; wide unless --layout)")
    parser.add_argument("--layout", choices=["wide", "long", "counts", "crosstab"])
    parser.add_argument("--long", dest="layout", action="store_const", const="long")
    for flag in ("--ci", "--json", "--direct"):
        parser.add_argument(flag, action="store_true", help="accepted and ignored")
    parser.add_argument("--id", dest="id_column")
    parser.add_argument("--rater", dest="rater_column")
    parser.add_argument("--label", dest="label_column")
    parser.add_argument("--weight", dest="weight_column")
    parser.add_argument("--level", type=float, default=95.0)
    parser.add_argument("--indent", type=int, default=None)
    args = parser.parse_args(argv)
    if args.imported is not None:
        if args.table is not None:
            parser.error("one table only")
        args.table = args.imported
        args.layout = args.layout or "wide"
    if args.table is None:
        parser.error("no data file or table")
    if student_t is None:
        print("independent_extras.py: scipy is needed", file=sys.stderr)
        return 2
    if not 0 < args.level < 100:
        parser.error("--level is a percentage between 0 and 100")
    try:
        table = csv_table(args) if args.layout else parse_data_file(args.table)
        out = analyse(table, args.level)
    except (InputError, OSError, UnicodeDecodeError) as e:
        print("independent_extras.py: %s" % e, file=sys.stderr)
        return 1
    out = dict({"table": args.table, "layout": args.layout or "data file"}, **out)
    json.dump(out, sys.stdout, indent=args.indent, ensure_ascii=False)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
