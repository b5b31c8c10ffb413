#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Adds the note on a category's kappa rated by few subjects to the expected
files of end-to-end cases made before it: a category with an interval (a
standard error) whose subjects with at least one rating in it number fewer
than S_SUBJECTS gets, after its other reasons, the text FEW; in a report the
notes are numbered again in the order the lines first refer to them (the
reasons of a line, then the note on the 32-bit results).

The subjects rating each category are counted by independent_extras.py's
readers: the data file of the case (for an import, the expected data file it
writes), or the table itself for a direct analysis.

Run: /usr/bin/python3 tests/tools/patch_few_subjects.py tests/e2e/intervals.cases ...
"""
import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import independent_extras as ie  # noqa: E402

S_SUBJECTS = 32  # S = 31.38 (bench/coverage, R = 10,000): fewer than 31.38 is 31 or fewer
FEW = "few subjects rate this category: the interval may be too narrow, see --bootstrap"
PRECISION = "the results above are computed in 32-bit arithmetic"


def rating_subjects(case_dir, args):
    """The subjects with a rating in each category, or None."""
    if "--import" in args:
        table = args[args.index("--import") + 1]
        stem = os.path.splitext(table)[0]
        written = os.path.join(case_dir, stem + ".in.expected")
        if os.path.exists(written) and "--direct" not in args:
            t = ie.parse_data_file(written)
        else:
            p = argparse.ArgumentParser()
            for flag in ("--layout", "--id", "--rater", "--label", "--weight"):
                p.add_argument(flag, dest=flag[2:] + ("_column" if flag not in ("--layout",) else ""))
            p.add_argument("--long", dest="layout", action="store_const", const="long")
            ns, _ = p.parse_known_args(args)
            ns.layout = ns.layout or "wide"
            ns.table = os.path.join(case_dir, table)
            ns.id_column = getattr(ns, "id_column", None)
            t = ie.csv_table(ns)
    else:
        names = [a for a in args if not a.startswith("--") and re.search(r"\.(dat|in)$", a)]
        t = ie.parse_data_file(os.path.join(case_dir, names[0] if names else "agreon.in"))
    counts = [0] * t.q
    for _, x, w in t.rows:
        for j, c in enumerate(x):
            if c:
                counts[j] += w
    return counts, sum(w for _, x, w in t.rows if sum(x) >= 2)


def add_few(e):
    if "note" in e and e.get("se") is not None:
        e["note"] = FEW if e["note"] is None else e["note"] + "; " + FEW


def patch_json(doc, few, overall_only):
    if not overall_only:
        for j, c in enumerate(doc.get("category", [])):
            if j < len(few) and few[j]:
                add_few(c)
    # With two categories the overall kappa is each category's kappa.
    if len(few) == 2 and any(few) and "overall" in doc:
        add_few(doc["overall"])


def patch_tail(text, few, k):
    """A file holding the end of the interval table only (from a line after
    the category lines): its earliest note is (1), so the category lines
    before it referred to none, and the new note is the first of all."""
    rows = text.split("\n")
    method = next((i for i, l in enumerate(rows) if l.startswith("Method: ")), None)
    if method is None or not any(few):
        return text
    shift = lambda m: "(" + ", ".join(str(int(n) + 1) for n in m.group(1).split(", ")) + ")"
    for i in range(method):
        rows[i] = re.sub(r"\(([\d, ]+)\)$", shift, rows[i])
    end = method + 1
    while end < len(rows) and rows[end].startswith("("):
        rows[end] = re.sub(r"^\((\d+)\)", lambda m: "(%d)" % (int(m.group(1)) + 1), rows[end])
        end += 1
    rows.insert(method + 1, "(1) %s." % FEW)
    return "\n".join(rows)


def patch_text(text, few, k):
    at = text.find("*** Confidence intervals ***")
    if at < 0:
        return patch_tail(text, few, k)
    rows = text[at:].split("\n")
    method = next(i for i, l in enumerate(rows) if l.startswith("Method: "))
    end = method + 1
    notes = []
    while end < len(rows) and rows[end].startswith("("):
        notes.append(rows[end][rows[end].index(") ") + 2:][:-1])
        end += 1
    table = []  # (row index, cells, texts)
    j = 0
    for i in range(3, method):
        line = rows[i]
        if not line.strip():
            continue
        m = re.search(r"  \(([\d, ]+)\)$", line)
        texts = [notes[int(n) - 1] for n in m.group(1).split(", ")] if m else []
        body = line[:m.start()] if m else line
        name, cells = body[:22], body[22:].split()
        if k == 2 and name.startswith("Kappa, overall") and any(few) and cells[1] != "-":
            where = next((n for n, t in enumerate(texts) if t.startswith(PRECISION)), len(texts))
            texts.insert(where, FEW)
        elif name.startswith("Kappa, ") and not name.startswith("Kappa, overall"):
            if few[j] and cells[1] != "-":
                where = next((n for n, t in enumerate(texts) if t.startswith(PRECISION)), len(texts))
                texts.insert(where, FEW)
            j += 1
        table.append((i, name, cells, texts))
    numbered = []
    for i, name, cells, texts in table:
        refs = []
        for t in texts:
            if t not in numbered:
                numbered.append(t)
            refs.append(numbered.index(t) + 1)
        line = name + "".join(c.ljust(10) for c in cells[:3])
        line += (cells[3].ljust(8) + "  (" + ", ".join(map(str, refs)) + ")") if refs else cells[3]
        rows[i] = line
    rows[method + 1:end] = ["(%d) %s." % (n + 1, t) for n, t in enumerate(numbered)]
    return text[:at] + "\n".join(rows)


def main(argv):
    # --two-categories: the tables of two categories only, whose overall
    # line takes the note (the files of more categories already have it).
    overall_only = argv[0] == "--two-categories"
    if overall_only:
        argv = argv[1:]
    for cases in argv:
        root = os.path.join(os.path.dirname(cases), os.path.splitext(os.path.basename(cases))[0])
        for line in open(cases, encoding="utf-8"):
            if not line.strip() or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|")]
            name, args, status = parts[0], parts[1].split(), parts[2]
            if status != "0" or not ({"--ci", "--json"} & set(args)):
                continue
            case_dir = os.path.join(root, name)
            counts, paired = rating_subjects(case_dir, args)
            # A category nobody rates, or a table without two paired
            # subjects, has no interval to mark.
            few = [0 < n < S_SUBJECTS and paired >= 2 for n in counts]
            if overall_only != (len(few) == 2):
                continue
            for f in sorted(os.listdir(case_dir)):
                path = os.path.join(case_dir, f)
                if f.endswith(".json.expected") or f.endswith(".json.part.expected"):
                    doc = json.load(open(path, encoding="utf-8"))
                    patch_json(doc, few, overall_only)
                    with open(path, "w", encoding="utf-8", newline="\n") as out:
                        out.write(json.dumps(doc, ensure_ascii=False, separators=(",", ":")) + "\n")
                elif f.endswith(".out.expected") or f.endswith(".out.end.expected"):
                    text = open(path, encoding="utf-8", errors="surrogateescape", newline="").read()
                    new = patch_text(text, few, len(few))
                    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as out:
                        out.write(new)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
