#!/usr/bin/env python3
"""Expected report text and JSON keys of the coefficients of identified raters,
percent agreement, Fleiss' kappa weighting subjects equally, the benchmark
bands and the section of each rater, made from independent_extras.py (a
computation of the formulas outside the program) and laid out as the report
documents them (README, "Confidence intervals", "Each rater").

Usage (from a case directory, with the case's arguments):
    make_rater_sections.py lines ARGS...      the interval lines after alpha
    make_rater_sections.py end ARGS...        from the "Percent agreement" line
                                              to the end of the report
    make_rater_sections.py json ARGS...       the JSON keys, as a partial document
    make_rater_sections.py patch-out FILE ARGS...   insert the lines into a whole
                                              expected report FILE
    make_rater_sections.py patch-json FILE ARGS...  add the keys to a whole
                                              expected JSON document FILE

--kappas FILE (before ARGS) names an expected JSON document whose kappas, AC1,
Brennan-Prediger and alpha (values and standard errors, established before
and independently) go into the benchmark block.

Needs scipy: run with /usr/bin/python3 where the default python3 lacks it.
"""

import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXTRAS = os.path.join(HERE, "independent_extras.py")

NOTE = {
    "zero": "standard error 0, the interval has zero width",
    "few": "fewer than two subjects with two or more ratings, no standard error",
    "chance": "chance agreement is 1, the coefficient is undefined",
    "count": "raters are not identified in the count form",
    "many": "more than 25 raters",
    "three": "three raters or more: see Conger's kappa",
    "two": "two raters: see Cohen's kappa",
    "shared": "fewer than two subjects rated by both raters, no standard error",
}

SCALES = {
    "landis-koch": ("Landis and Koch", ["almost perfect", "substantial", "moderate", "fair", "slight", "poor"]),
    "fleiss": ("Fleiss", ["excellent", "intermediate to good", "poor"]),
    "altman": ("Altman", ["very good", "good", "moderate", "fair", "poor"]),
}


def f3(x):
    s = "%.3f" % x
    return s


def chars(s):
    return len(s)


def pad(s, width):
    return s + " " * max(0, width - chars(s))


def run_extras(args):
    out = subprocess.run(["/usr/bin/python3", EXTRAS] + args, check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def option(args, name, default=None):
    for i, a in enumerate(args):
        if a == name and i + 1 < len(args):
            return args[i + 1]
        if a.startswith(name + "="):
            return a[len(name) + 1:]
    return default


def estimate(entry, n, note_if_missing, clip_low=-1.0, paired=None):
    """(value, se, lower, upper, notes) of one coefficient from the script,
    with the report's rules: no standard error with fewer than two subjects
    with two or more ratings (`paired`); an interval clipped to [clip_low, 1]
    that always holds its value (a value below -1 keeps its lower end, a
    value above 1 its upper end)."""
    if entry is None:
        return (None, None, None, None, [note_if_missing])
    v = entry["value"]
    se = entry.get("se")
    if v is None:
        return (None, None, None, None, [NOTE["chance"]])
    if se is None or (paired is not None and paired < 2):
        return (v, None, None, None, [NOTE["few"]])
    notes = []
    if se == 0:
        notes.append(NOTE["zero"])
    t = entry["t"]
    lower = v - t * se
    if v >= clip_low:
        lower = max(lower, clip_low)
    else:
        notes.append("the estimate is below -1, the lower end is not clipped at -1")
    upper = min(v + t * se, max(1.0, v))
    return (v, se, lower, upper, notes)


def interval_line(name, e, note_numbers):
    v, se, lo, hi, _ = e
    cells = [f3(v) if v is not None else "-", f3(se) if se is not None else "-",
             f3(lo) if lo is not None else "-", f3(hi) if hi is not None else "-"]
    line = pad(name, 22) + pad(cells[0], 8) + "  " + pad(cells[1], 8) + "  " + pad(cells[2], 8) + "  "
    if not note_numbers:
        return line + cells[3]
    return line + pad(cells[3], 8) + "  (" + ", ".join(str(n) for n in note_numbers) + ")"


def is_direct(args, d):
    return "--direct" in args or d.get("_direct", False)


def new_estimates(d, form_count, many_raters):
    """The new lines in their order: (name, estimate, key, banded)."""
    n = d["N"]
    n2 = d["n2"]
    lines = [("Percent agreement", estimate(d["percent_agreement"], n, NOTE["few"], 0.0, n2), "percent_agreement",
              False)]
    fleiss = d["fleiss_subject_weighted"]
    if fleiss is not None and fleiss.get("ratings_vary"):
        lines.append(("Fleiss, subject mean", estimate(fleiss, n, NOTE["chance"], -1.0, n2),
                      "fleiss_subject_weighted", True))
    r = d["r"]
    if form_count:
        lines.append(("Cohen/Conger kappa", (None, None, None, None, [NOTE["count"]]), "cohen", True))
    elif many_raters or (r is not None and r > 25):
        lines.append(("Cohen/Conger kappa", (None, None, None, None, [NOTE["many"]]), "cohen", True))
    elif r == 2:
        lines.append(("Cohen's kappa", estimate(d["cohen"], n, NOTE["shared"]), "cohen", True))
    else:
        lines.append(("Conger's kappa", estimate(d["conger"], n, NOTE["few"], -1.0, n2), "conger", True))
    return lines


def number_notes(lines, existing):
    """Note numbers of each line, continuing `existing` (a list of texts)."""
    notes = list(existing)
    numbers = []
    for _, e, _, _ in lines:
        refs = []
        for text in e[4]:
            if text not in notes:
                notes.append(text)
            refs.append(notes.index(text) + 1)
        numbers.append(refs)
    return numbers, notes


def method_line(d, level_text, alpha_df):
    df = d["N"] - 1
    text = ("Method: linearized standard errors over subjects (not under H0); %s%% intervals: estimate +/- t x s.e., "
            "t of Student's t with %d degrees of freedom" % (level_text, df))
    own = []
    if alpha_df is not None and alpha_df != df:
        own.append("alpha: %d" % alpha_df)
    if d["r"] == 2 and d["cohen"] is not None and d["cohen"]["df"] != df:
        own.append("Cohen: %d" % d["cohen"]["df"])
    if own:
        text += " (" + ", ".join(own) + ")"
    return text + ", clipped to [-1, 1] (percent agreement to [0, 1])."


def level_text(args):
    level = option(args, "--level", "95")
    x = float(level)
    return ("%d" % x) if x == int(x) else level


def rater_section(d, args, labels):
    """The section of each rater, lines without their line ends."""
    pr = d.get("per_rater")
    out = ["*** Raters ***", ""]
    if pr is None:
        out += ["No figures of single raters: " + NOTE["count"] + ".", ""]
        return out
    raters = pr["raters"]
    order = list(range(len(raters)))
    direct = d["_direct"]
    if direct and d["_names"]:
        order.sort(key=lambda g: raters[g]["name"].encode("utf-8"))
    position = {g: i for i, g in enumerate(order)}
    pooled = d["pooled"]["value"]

    def num(x):
        return f3(x) if x is not None else "-"

    def head(i):
        g = order[i]
        return pad("%3d " % (i + 1) + raters[g]["name"][:20], 26)

    out.append((pad("Rater", 26) + "Subjects  Agreement Corrected Kappa w/o Change").rstrip())
    for i in range(len(order)):
        s = raters[order[i]]
        without = s["pooled_without"] if s["subjects"] > 0 else None
        change = s["change"] if without is not None else None
        agreement = s["agreement"] if s["pairs"] > 0 else None
        corrected = s["corrected"] if agreement is not None else None
        line = head(i) + pad(str(s["subjects"]), 10) + pad(num(agreement), 10) + pad(num(corrected), 10) + \
            pad(num(without), 10) + num(change)
        out.append(line.rstrip())
    out += ["",
            "Agreement: the share of the rater's pairs with another rater on the same subject that agree.",
            "Corrected: (Agreement - Pe) / (1 - Pe), Pe the pooled chance agreement.",
            "Kappa w/o: the overall kappa without the rater's ratings; Change: Kappa w/o less " + num(pooled) + ".",
            ""]
    heads = list(labels) if labels else ["#%d" % (j + 1) for j in range(d["q"])]
    widths = [max(8, chars(h[:20]) + 2) for h in heads]
    line = pad("Ratings by category", 26) + "".join(pad(h[:20], w) for h, w in zip(heads, widths))
    out.append(line.rstrip())
    for i in range(len(order)):
        s = raters[order[i]]
        line = head(i) + "".join(pad(str(c), w) for c, w in zip(s["ratings_per_category"], widths))
        out.append(line.rstrip())
    out.append("")
    if len(raters) > 25:
        out += ["Cohen's kappa of each pair: not computed for more than 25 raters.", ""]
        return out
    pair = {}
    for p in pr["pairs"]:
        a, b = p["raters"]
        pair[(position[a - 1], position[b - 1])] = p
        pair[(position[b - 1], position[a - 1])] = p
    out.append("Cohen's kappa of each pair of raters, over the subjects both rated (-: fewer than 2 or chance agreement 1):")
    out.append((pad("Rater", 26) + "".join(pad(str(h + 1), 8) for h in range(len(order) - 1))).rstrip())
    for i in range(1, len(order)):
        line = head(i) + "".join(pad(num(pair[(i, h)]["kappa"]), 8) for h in range(i))
        out.append(line.rstrip())
    out.append("")
    return out


def rater_json(d):
    """The "per_rater" array, raters in the report's order."""
    pr = d.get("per_rater")
    if pr is None:
        return None
    raters = pr["raters"]
    order = list(range(len(raters)))
    if d["_direct"] and d["_names"]:
        order.sort(key=lambda g: raters[g]["name"].encode("utf-8"))
    position = {g: i for i, g in enumerate(order)}
    pairs = {}
    for p in pr["pairs"]:
        a, b = p["raters"][0] - 1, p["raters"][1] - 1
        pairs[(a, b)] = p
        pairs[(b, a)] = p
    out = []
    for i, g in enumerate(order):
        s = raters[g]
        rated = s["subjects"] > 0
        entry = {"number": i + 1, "name": s["name"], "subjects": s["subjects"], "ratings": s["ratings_per_category"],
                 "pairs": s["pairs"], "agreeing": s["agreeing"],
                 "agreement": s["agreement"] if s["pairs"] > 0 else None,
                 "corrected": s["corrected"] if s["pairs"] > 0 else None,
                 "kappa_without": s["pooled_without"] if rated else None,
                 "change": s["change"] if rated and s["pooled_without"] is not None else None}
        if len(raters) > 25:
            entry["cohen"] = None
        else:
            entry["cohen"] = [{"rater": position[h] + 1, "shared": pairs[(g, h)]["shared"],
                               "kappa": pairs[(g, h)]["kappa"]}
                              for h in sorted((h for h in range(len(raters)) if h != g), key=lambda h: position[h])]
        out.append(entry)
    return out


def band_of(value, bands):
    for name, low, high, low_in, high_in in bands:
        above = value > low + 1e-12 or (low_in and abs(value - low) <= 1e-12)
        below = value < high - 1e-12 or (high_in and abs(value - high) <= 1e-12)
        if above and below:
            return name
    return bands[0][0] if value > 0 else bands[-1][0]


def scale_bands(scale):
    if scale == "landis-koch":
        return [("almost perfect", 0.8, 1, False, True), ("substantial", 0.6, 0.8, False, True),
                ("moderate", 0.4, 0.6, False, True), ("fair", 0.2, 0.4, False, True),
                ("slight", 0.0, 0.2, True, True), ("poor", -1, 0.0, True, False)]
    if scale == "fleiss":
        return [("excellent", 0.75, 1, False, True), ("intermediate to good", 0.4, 0.75, True, True),
                ("poor", -1, 0.4, True, False)]
    return [("very good", 0.8, 1, False, True), ("good", 0.6, 0.8, False, True), ("moderate", 0.4, 0.6, False, True),
            ("fair", 0.2, 0.4, False, True), ("poor", -1, 0.2, True, True)]


def membership(value, se, scale, level):
    """Each band's probability and the cumulative sums (scipy's normal)."""
    from scipy.stats import norm
    bands = scale_bands(scale)
    if se == 0:
        own = band_of(value, bands)
        p = [1.0 if b[0] == own else 0.0 for b in bands]
    else:
        mass = norm.cdf((1 - value) / se) - norm.cdf((-1 - value) / se)
        p = [(norm.cdf((b[2] - value) / se) - norm.cdf((b[1] - value) / se)) / mass for b in bands]
    c = []
    total = 0.0
    for x in p:
        total += x
        c.append(total)
    chosen = next((i for i, x in enumerate(c) if x >= level / 100 - 1e-12), len(c) - 1)
    return p, c, chosen


def benchmark_block(scale, lines, level, level_label):
    title, _ = SCALES[scale]
    out = ["Benchmark bands of %s: the band of the estimate, and the highest band whose probability," % title,
           "cumulated from the top band down, reaches %s%% (from the estimate's normal distribution on [-1, 1])." %
           level_label, "",
           pad("Estimate", 22) + pad("Band", 22) + "Benchmark band (cumulative probability)"]
    bands = scale_bands(scale)
    for name, value, se in lines:
        band = band_of(value, bands) if value is not None else "-"
        if value is not None and se is not None:
            p, c, chosen = membership(value, se, scale, level)
            bench = "%s (%s)" % (bands[chosen][0], f3(c[chosen]))
        else:
            bench = "-"
        out.append(pad(name, 22) + pad(band, 22) + bench)
    out.append("")
    return out


def load(args, kappa_json):
    d = run_extras([a for a in args if a not in ("--per-rater",) and not a.startswith("--benchmark")
                    and a not in SCALES])
    d["_direct"] = ("--direct" in args or d.get("N", 0) > 5500 or
                    ("--per-rater" in args and d["r"] is not None and d["r"] > 25))
    d["_names"] = option(args, "--import") is not None
    # Categories are named after an import, or by a data file's "Category N = " lines.
    named = d["_names"]
    if not named:
        data = [a for a in args if not a.startswith("--")]
        if data and os.path.exists(data[-1]):
            named = "\nCategory 1 = " in "\n" + open(data[-1], encoding="utf-8", errors="replace").read()
    d["_labels"] = d["labels"] if named else None
    return d


def coefficient_json(e, df, clip_note=None):
    v, se, lo, hi, notes = e
    return {"value": v, "se": se, "ci": None if se is None else [lo, hi], "df": df,
            "note": "; ".join(notes) if notes else None}


def json_keys(d, args, form_count, many):
    """The new keys of "coefficients" (and "per_rater" with --per-rater)."""
    n = d["N"]
    df = n - 1
    pa = estimate(d["percent_agreement"], n, NOTE["few"], 0.0, d["n2"])
    fl = estimate(d["fleiss_subject_weighted"], n, NOTE["chance"], -1.0, d["n2"])
    keys = {"percent_agreement": coefficient_json(pa, df), "fleiss_subject_weighted": coefficient_json(fl, df)}
    r = d["r"]
    if form_count or many or (r is not None and r > 25):
        why = NOTE["count"] if form_count else NOTE["many"]
        keys["cohen"] = {"value": None, "se": None, "ci": None, "df": df, "note": why}
        keys["conger"] = {"value": None, "se": None, "ci": None, "df": df, "note": why}
    elif r == 2:
        c = d["cohen"]
        keys["cohen"] = coefficient_json(estimate(c, n, NOTE["shared"]), c["df"])
        keys["conger"] = {"value": None, "se": None, "ci": None, "df": c["df"], "note": NOTE["two"]}
    else:
        keys["cohen"] = {"value": None, "se": None, "ci": None, "df": df, "note": NOTE["three"]}
        keys["conger"] = coefficient_json(estimate(d["conger"], n, NOTE["few"], -1.0, d["n2"]), df)
    return keys


def main(argv):
    mode = argv[0]
    argv = argv[1:]
    target = None
    if mode in ("patch-out", "patch-json"):
        target, argv = argv[0], argv[1:]
    kappa_json = None
    if argv and argv[0] == "--kappas":
        kappa_json, argv = argv[1], argv[2:]
    silent = []
    if argv and argv[0] == "--silent-rater":
        silent, argv = [argv[1]], argv[2:]
    args = argv
    d = load(args, kappa_json)
    if silent:
        # A rater the table names whose every rating is missing: the
        # calculator does not know it; it rated nobody and pairs with nobody.
        # With two raters left, Conger's kappa (over the raters who rated)
        # is their Cohen's kappa.
        pr = d["per_rater"]
        pr["raters"].append({"number": len(pr["raters"]) + 1, "name": silent[0], "subjects": 0,
                             "ratings_per_category": [0] * d["q"], "pairs": 0, "agreeing": 0, "agreement": None,
                             "corrected": None, "pooled_without": None, "change": None})
        for g in range(len(pr["raters"]) - 1):
            pr["pairs"].append({"raters": [g + 1, len(pr["raters"])], "shared": 0, "kappa": None})
        if d["r"] == 2:
            d["conger"] = d["cohen"]
        d["r"] += 1
    form_count = d["r"] is None
    many = d["r"] is not None and d["r"] > 25
    level = float(option(args, "--level", "95"))
    lt = level_text(args)
    lines = new_estimates(d, form_count, many)

    if mode == "json":
        doc = {"coefficients": json_keys(d, args, form_count, many)}
        scale = option(args, "--benchmark")
        if scale:
            bands = scale_bands(scale)
            doc["benchmark"] = {"scale": scale, "bands": [b[0] for b in bands]}
            for key, c in doc["coefficients"].items():
                if key == "percent_agreement":
                    continue
                v, se = c["value"], c["se"]
                if se is None:
                    c["benchmark"] = {"band": band_of(v, bands) if v is not None else None, "benchmark_band": None,
                                      "cumulative": None, "probabilities": None}
                    continue
                p, cum, chosen = membership(v, se, scale, level)
                c["benchmark"] = {"band": band_of(v, bands), "benchmark_band": bands[chosen][0],
                                  "cumulative": cum, "probabilities": p}
        if "--per-rater" in args:
            doc["per_rater"] = rater_json(d)
            doc["per_rater_note"] = None if doc["per_rater"] is not None else NOTE["count"]
        print(json.dumps(doc, ensure_ascii=False))
        return 0

    if mode == "patch-json":
        doc = json.load(open(target, encoding="utf-8"))
        doc["coefficients"].update(json_keys(d, args, form_count, many))
        with open(target, "w", encoding="utf-8") as f:
            f.write(json.dumps(doc, ensure_ascii=False, separators=(",", ":")) + "\n")
        return 0

    if mode == "patch-out":
        text = open(target, encoding="utf-8", errors="surrogateescape", newline="").read()
        at = text.index("*** Confidence intervals ***")
        section = text[at:]
        rows = section.split("\n")
        alpha = next(i for i, l in enumerate(rows) if l.startswith("Krippendorff's alpha"))
        method = next(i for i, l in enumerate(rows) if l.startswith("Method: "))
        existing = []
        i = method + 1
        while i < len(rows) and rows[i].startswith("("):
            existing.append(rows[i][rows[i].index(") ") + 2:].rstrip("."))
            i += 1
        numbers, notes = number_notes(lines, existing)
        new_rows = [interval_line(name, e, nums) for (name, e, _, _), nums in zip(lines, numbers)]
        alpha_df = None
        if "(alpha: " in rows[method]:
            alpha_df = int(rows[method].split("(alpha: ")[1].split(")")[0])
        rows[method] = method_line(d, lt, alpha_df)
        note_rows = ["(%d) %s." % (k + 1, t) for k, t in enumerate(notes)]
        rows = rows[:alpha + 1] + new_rows + rows[alpha + 1:method + 1] + note_rows + rows[i:]
        with open(target, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
            f.write(text[:at] + "\n".join(rows))
        return 0

    # lines / end: the text from the "Percent agreement" line on.
    numbers, notes = number_notes(lines, [])
    out = [interval_line(name, e, nums) for (name, e, _, _), nums in zip(lines, numbers)]
    if mode == "lines":
        print("\n".join(out))
        return 0
    out += ["", method_line(d, lt, d["n2"] - 1)]
    out += ["(%d) %s." % (k + 1, t) for k, t in enumerate(notes)]
    out.append("")
    scale = option(args, "--benchmark")
    if scale:
        kap = json.load(open(kappa_json, encoding="utf-8")) if kappa_json else None
        block = []
        if kap is not None:
            k = len(kap["category"])
            for j, c in enumerate(kap["category"] if k > 2 else []):
                name = ("Kappa, " + c["label"]) if "label" in c else "Kappa, category # %d" % (j + 1)
                # A category nobody used has no band.
                unused = c["note"] is not None and "nobody used the category" in c["note"]
                block.append((name[:20], None if unused else c["estimate"], c["se"]))
            block.append(("Kappa, overall", kap["overall"]["estimate"], kap["overall"]["se"]))
            for key, name in (("gwet_ac1", "Gwet's AC1"), ("brennan_prediger", "Brennan-Prediger"),
                              ("krippendorff_alpha", "Krippendorff's alpha")):
                block.append((name, kap["coefficients"][key]["value"], kap["coefficients"][key]["se"]))
        for name, e, _, banded in lines:
            if banded:
                block.append((name, e[0], e[1]))
        out += benchmark_block(scale, block, level, lt)
    if "--per-rater" in args:
        out += rater_section(d, args, d["_labels"])
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
