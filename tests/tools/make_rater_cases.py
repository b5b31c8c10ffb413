#!/usr/bin/env python3
"""Writes the expected files of tests/e2e/raters.cases from the independent
computation (make_rater_sections.py over independent_extras.py): for every
case that completes, NAME.out.end.expected with --ci and
STEM.json.part.expected with --json. Run with /usr/bin/python3 (scipy)."""
import os, subprocess, sys
here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, "..", "e2e")
gen = os.path.join(here, "make_rater_sections.py")
kappas = {"benchmark_fleiss": "../../intervals/ci_json/data.json.expected",
          "benchmark_landis_koch": "../../intervals/ci_json/data.json.expected"}
for line in open(os.path.join(root, "raters.cases")):
    if not line.strip() or line.startswith("#"):
        continue
    f = [x.strip() for x in line.split(" | ")]
    name, args, status = f[0], f[1].split(), f[2]
    if status != "0":
        continue
    d = os.path.join(root, "raters", name)
    report = f[3]
    stem = report[:-4]
    extra = ["--kappas", kappas[name]] if name in kappas else []
    if name == "rater_without_rating":
        extra = ["--silent-rater", "ned"]
    if "--ci" in args:
        out = subprocess.run(["/usr/bin/python3", gen, "end"] + extra + args, cwd=d, check=True, capture_output=True, text=True).stdout
        open(os.path.join(d, report + ".end.expected"), "w").write(out)
    if "--json" in args:
        out = subprocess.run(["/usr/bin/python3", gen, "json"] + extra + args, cwd=d, check=True, capture_output=True, text=True).stdout
        open(os.path.join(d, stem + ".json.part.expected"), "w").write(out)
    print("made", name)
