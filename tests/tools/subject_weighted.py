#!/usr/bin/env python3
"""Percent agreement and Fleiss' kappa with subjects weighted equally, as
irrCAC's pa.coeff.raw and fleiss.kappa.raw compute them, for the expected
figures of tests/stats/agreement_intervals_test.cpp.

Run: python3 tests/tools/subject_weighted.py   (exit status 0 when the
published figures are met; prints every table's figures to 15 digits)

Every quantity is a fractions.Fraction; only the standard error's square
root (50 digits) is not exact.
Published: irrCAC's README on cac.raw4raters (Krippendorff's 12 units),
  pa.coeff.raw      0.8181818  s.e. 0.12561  interval (0.542, 1)
  fleiss.kappa.raw  0.76117    s.e. 0.15302  interval (0.424, 1), pe 0.2387153
"""

from decimal import Decimal, getcontext
from fractions import Fraction
import sys

getcontext().prec = 50


def sqrt(x):
    return float(Decimal(x.numerator).sqrt() / Decimal(x.denominator).sqrt()) if x else 0.0


def coefficients(rows):
    """(pa, se) and (kappa, se, pe) of the count rows `rows`."""
    n = len(rows)
    q = len(rows[0])
    paired = [row for row in rows if sum(row) >= 2]
    n2 = len(paired)

    def pa_i(row):
        r = sum(row)
        return Fraction(sum(x * (x - 1) for x in row), r * (r - 1)) if r >= 2 else Fraction(0)

    pa = sum(pa_i(row) for row in rows) / n2
    pi = [sum(Fraction(row[k], sum(row)) for row in rows) / n for k in range(q)]
    pe = sum(p * p for p in pi)

    def se(c, chance, chance_i):
        terms = []
        for row in rows:
            r = sum(row)
            c_i = Fraction(n, n2) * (pa_i(row) - (chance if r >= 2 else 0)) / (1 - chance)
            terms.append(c_i - 2 * (1 - c) * (chance_i(row) - chance) / (1 - chance))
        return sqrt(sum((v - c) ** 2 for v in terms) / (n * (n - 1)))

    pa_se = se(pa, Fraction(0), lambda row: Fraction(0))
    kappa = (pa - pe) / (1 - pe)
    kappa_se = se(kappa, pe, lambda row: sum(pi[k] * row[k] for k in range(q)) / sum(row))
    return (pa, pa_se), (kappa, kappa_se, pe)


TABLES = {
    "krippendorff_units": [
        [3, 0, 0, 0, 0], [0, 3, 1, 0, 0], [0, 0, 4, 0, 0], [0, 0, 4, 0, 0],
        [0, 4, 0, 0, 0], [1, 1, 1, 1, 0], [0, 0, 0, 4, 0], [3, 1, 0, 0, 0],
        [0, 4, 0, 0, 0], [0, 0, 0, 0, 3], [2, 0, 0, 0, 0], [0, 0, 1, 0, 0]],
    "two_or_three": [[3, 0, 0], [1, 1, 0], [0, 3, 0], [0, 1, 2], [2, 0, 0],
                     [0, 0, 3], [0, 2, 0], [2, 1, 0], [0, 1, 2], [0, 2, 0]],
    # 3999 subjects (25, 0) and one (24, 1): one category's share 1e-5.
    "share 1e-5": [[25, 0]] * 3999 + [[24, 1]],
}


def main():
    failures = 0
    for name, rows in TABLES.items():
        (pa, pa_se), (kappa, kappa_se, pe) = coefficients(rows)
        print(f"{name}: pa {float(pa):.15g} se {pa_se:.15g}; "
              f"fleiss {float(kappa):.15g} se {kappa_se:.15g} pe {float(pe):.15g}")
    (pa, pa_se), (kappa, kappa_se, pe) = coefficients(TABLES["krippendorff_units"])
    for what, got, published, decimals in (("pa", float(pa), 0.8181818, 7), ("pa s.e.", pa_se, 0.12561, 5),
                                           ("kappa", float(kappa), 0.76117, 5),
                                           ("kappa s.e.", kappa_se, 0.15302, 5), ("pe", float(pe), 0.2387153, 7)):
        if abs(got - published) > 0.5 * 10 ** -decimals:
            print(f"FAIL {what}: {got} against the published {published}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
