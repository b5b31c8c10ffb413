#!/bin/sh
# The SQL recipe docs/counts_from_ratings.sql against the rating rows it came from.
#
#   tests/tools/sql_recipe_test.sh AGREON          the whole test
#   tests/tools/sql_recipe_test.sh --no-agreon     every step before agreon's runs
#   tests/tools/sql_recipe_test.sh --self-test     the JSON comparison on two
#                                                  hand-made pairs (equal, differing)
#
# Steps: a long table of ratings (subject,rater,label; three categories a, b,
# c; 1 to 5 ratings a subject, some subjects with one) from a fixed-seed
# generator in awk (its own integer generator, the same on every awk); loaded
# into sqlite3 (.import --csv); the recipe writes counts.csv (categories,
# then n).  Without python3 nor agreon: the counts of counts.csv are checked
# against the table (awk).  With python3: tests/tools/independent_kappa.py
# gives the same figures for both tables.  Then
#   AGREON --import counts.csv --layout counts --weight n --direct --json
#   AGREON --import long.csv --layout long --direct --json
# and the figures that depend only on the counts are compared in counts.json
# and long.json: subjects, ratings, categories, level, df, and all of
# category, overall and coefficients (po, pe, the kappas, se0, z, p, the
# estimates, standard errors and intervals, AC1, Brennan-Prediger, alpha)
# except bootstrap results and Cohen's and Conger's kappa (which depend on who
# rated: the counts name no raters); data_file, report_file, title, table, raters and
# warnings are not compared.  The comparison uses python3 (json module) when
# it is there, else jq (1.6 or later); the tool used is printed.  Numbers
# must be equal; TOLERANCE=1e-9 (relative) allows differences in the last
# digits.  COMPARE=jq (or python3) chooses the tool.
#
# Needs: sqlite3 (apt-get install -y sqlite3), awk, and python3 or jq.
# Exit status 0 when everything passed, 1 on a failed check, 2 on a missing
# tool or wrong arguments.

set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
recipe="$root/docs/counts_from_ratings.sql"
kappa="$here/independent_kappa.py"

fail() { echo "FAIL: $*" >&2; exit 1; }
missing() { echo "sql_recipe_test.sh: $* is needed and was not found" >&2; exit 2; }
usage() {
    echo "usage: sql_recipe_test.sh AGREON | --no-agreon | --self-test" >&2
    exit 2
}

[ $# -eq 1 ] || usage
mode=full
case "$1" in
    --no-agreon) mode=no-agreon ;;
    --self-test) mode=self-test ;;
    -*) usage ;;
    *) agreon=$1 ;;
esac

if [ -n "${COMPARE:-}" ]; then
    comparer=$COMPARE      # COMPARE=jq or COMPARE=python3 forces one
    command -v "$comparer" >/dev/null 2>&1 || missing "$comparer"
elif command -v python3 >/dev/null 2>&1; then
    comparer=python3
elif command -v jq >/dev/null 2>&1; then
    comparer=jq
else
    comparer=
fi

# compare_json A B: status 0 when the figures that depend only on counts are
# equal, 1 (and the differences on stderr) when not.
compare_json() {
    case "$comparer" in
    python3)
        TOLERANCE=${TOLERANCE:-0} python3 - "$1" "$2" <<'PY'
import json, math, os, sys
KEYS = ["subjects", "ratings", "categories", "level", "df", "category", "overall", "coefficients"]
SKIP = {"bootstrap", "cohen", "conger"}  # the last two depend on who rated
tol = float(os.environ.get("TOLERANCE", "0"))
def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)
a, b = load(sys.argv[1]), load(sys.argv[2])
diffs = []
def same(x, y):
    if isinstance(x, bool) or isinstance(y, bool) or not isinstance(x, (int, float)) or not isinstance(y, (int, float)):
        return x == y
    if x == y:
        return True
    return tol > 0 and math.isfinite(x) and math.isfinite(y) and abs(x - y) <= tol * max(abs(x), abs(y))
def walk(x, y, where):
    if isinstance(x, dict) and isinstance(y, dict):
        for k in sorted(set(x) | set(y)):
            if k in SKIP:
                continue
            if k not in x or k not in y:
                diffs.append("%s/%s: only in %s" % (where, k, "the first" if k in x else "the second"))
            else:
                walk(x[k], y[k], "%s/%s" % (where, k))
    elif isinstance(x, list) and isinstance(y, list):
        if len(x) != len(y):
            diffs.append("%s: %d and %d items" % (where, len(x), len(y)))
        for i, (u, v) in enumerate(zip(x, y)):
            walk(u, v, "%s/%d" % (where, i))
    elif not same(x, y):
        diffs.append("%s: %r and %r" % (where, x, y))
for k in KEYS:
    if k not in a or k not in b:
        diffs.append("%s: missing in %s" % (k, "the first" if k not in a else "the second"))
    else:
        walk(a[k], b[k], k)
for line in diffs:
    print("  differs: " + line, file=sys.stderr)
sys.exit(1 if diffs else 0)
PY
        ;;
    jq)
        [ "${TOLERANCE:-0}" = 0 ] || echo "note: jq compares exactly, TOLERANCE is not used" >&2
        filter='{subjects, ratings, categories, level, df, category, overall, coefficients}
                | walk(if type == "object" then del(.bootstrap, .cohen, .conger) else . end)'
        x=$(jq -S -c "$filter" "$1") || return 1
        y=$(jq -S -c "$filter" "$2") || return 1
        if [ "$x" = "$y" ]; then
            return 0
        fi
        echo "  differs:" >&2
        echo "  $x" >&2
        echo "  $y" >&2
        return 1
        ;;
    *)
        missing "python3 or jq (to compare the JSON files)"
        ;;
    esac
}

work=$(mktemp -d "${TMPDIR:-/tmp}/sql_recipe_test.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT INT TERM

if [ "$mode" = self-test ]; then
    [ -n "$comparer" ] || missing "python3 or jq (to compare the JSON files)"
    echo "comparing JSON with $comparer"
    # Hand-made: same figures, different file names and raters.
    cat > "$work/a.json" <<'EOF'
{"status":"ok","data_file":"counts.in","report_file":"counts.out","title":"counts.csv","table":2,"categories":3,"raters":5,"subjects":10,"ratings":40,"warnings":[],"level":95,"df":9,"category":[{"number":1,"label":"a","ratings":15,"proportion":0.375,"kappa":0.5377778,"se0":0.1290994,"z":4.165609,"p":1.55e-05,"p_floor":false,"estimate":0.5377777778,"se":0.1,"ci":[0.3,0.7],"df":9,"note":null}],"overall":{"po":0.65,"pe":0.33625,"kappa":0.472693,"se0":0.09147484,"z":5.167465,"p":1.19e-07,"p_floor":false,"estimate":0.4726930320,"se":0.08,"ci":[0.3,0.6],"df":9,"note":null},"coefficients":{"gwet_ac1":{"value":0.4761459308,"se":0.1,"ci":[0.2,0.7],"df":9,"note":null},"brennan_prediger":{"value":0.475,"se":0.1,"ci":[0.2,0.7],"df":9,"note":null},"krippendorff_alpha":{"value":0.4858757062,"se":0.1,"ci":[0.2,0.7],"df":9,"note":null}}}
EOF
    sed -e 's/"counts\.in"/"long.in"/' -e 's/"counts\.out"/"long.out"/' -e 's/"counts\.csv"/"long.csv"/' \
        -e 's/"raters":5/"raters":7/' -e 's/"table":2/"table":3/' "$work/a.json" > "$work/same.json"
    # One figure changed in the last digit, deep inside.
    sed -e 's/"value":0.4858757062/"value":0.4858757063/' "$work/same.json" > "$work/differs.json"
    # A figure missing.
    sed -e 's/"se0":0.09147484,//' "$work/same.json" > "$work/lacks.json"
    grep -q '"raters":7' "$work/same.json" && ! cmp -s "$work/same.json" "$work/differs.json" \
        && ! cmp -s "$work/same.json" "$work/lacks.json" || fail "the hand-made files were not made"
    compare_json "$work/a.json" "$work/same.json" || fail "equal figures reported as different"
    echo "ok: equal figures (other file names, raters, table) found equal"
    if compare_json "$work/a.json" "$work/differs.json" 2>"$work/err"; then
        fail "a different alpha not found"
    fi
    sed 's/^/    /' "$work/err"
    echo "ok: a different alpha found"
    if compare_json "$work/a.json" "$work/lacks.json" 2>"$work/err"; then
        fail "a missing se0 not found"
    fi
    sed 's/^/    /' "$work/err"
    echo "ok: a missing se0 found"
    echo "PASS"
    exit 0
fi

command -v sqlite3 >/dev/null 2>&1 || missing "sqlite3 (apt-get install -y sqlite3)"
command -v awk >/dev/null 2>&1 || missing "awk"
[ -f "$recipe" ] || missing "$recipe"
if [ "$mode" = full ]; then
    [ -x "$agreon" ] || { echo "sql_recipe_test.sh: agreon '$agreon' is not an executable file" >&2; exit 2; }
    [ -n "$comparer" ] || missing "python3 or jq (to compare the JSON files)"
    case "$agreon" in /*) ;; *) agreon="$(pwd)/$agreon" ;; esac
fi

cd "$work" || exit 2

# 1. The long table: 1500 subjects, 1 to 5 ratings each from raters r1..r9,
# labels a, b, c; Park-Miller generator, seed 20240611 (exact in doubles).
awk 'BEGIN {
    s = 20240611
    print "subject,rater,label"
    for (i = 1; i <= 1500; i++) {
        s = (s * 16807) % 2147483647; u = s / 2147483647
        truth = (u < 0.5) ? "a" : (u < 0.8) ? "b" : "c"
        s = (s * 16807) % 2147483647; m = 1 + int(5 * s / 2147483647)
        s = (s * 16807) % 2147483647; first = 1 + int(9 * s / 2147483647)
        for (r = 0; r < m; r++) {
            s = (s * 16807) % 2147483647; u = s / 2147483647
            if (u < 0.6) label = truth
            else { s = (s * 16807) % 2147483647; v = s / 2147483647
                   label = (v < 1/3) ? "a" : (v < 2/3) ? "b" : "c" }
            printf "s%04d,r%d,%s\n", i, 1 + (first + r - 1) % 9, label
        }
    }
}' > long.csv || fail "the long table was not written"
rows=$(($(wc -l < long.csv) - 1))
echo "long.csv: $rows ratings of 1500 subjects"
[ "$rows" -gt 2000 ] || fail "only $rows ratings"

# 2. Load it and run the recipe.
sqlite3 ratings.db ".import --csv long.csv ratings" || fail "sqlite3 could not import long.csv"
loaded=$(sqlite3 ratings.db "SELECT COUNT(*) FROM ratings") || fail "sqlite3 could not count"
[ "$loaded" -eq "$rows" ] || fail "sqlite3 holds $loaded rows, long.csv $rows"
sqlite3 -header -csv ratings.db < "$recipe" > counts.raw || fail "the recipe failed in sqlite3"
tr -d '\r' < counts.raw > counts.csv
echo "counts.csv: $(($(wc -l < counts.csv) - 1)) distinct count vectors"
head -1 counts.csv | grep -qx 'a,b,c,n' || fail "counts.csv header is '$(head -1 counts.csv)', not a,b,c,n"

# 3. The counts against the table, with awk alone: per subject the counts of
# a, b, c, then the number of subjects of each vector.
awk -F, 'NR > 1 { c[$1 "," $3]++; s[$1] = 1 }
    END { for (i in s) v[(c[i ",a"] + 0) "," (c[i ",b"] + 0) "," (c[i ",c"] + 0)]++
          for (k in v) print k "," v[k] }' long.csv | sort > expected.counts
tail -n +2 counts.csv | sort > got.counts
cmp -s expected.counts got.counts || { diff expected.counts got.counts >&2; fail "counts.csv differs from the counts of long.csv"; }
total=$(awk -F, 'NR > 1 { t += $4 } END { print t }' counts.csv)
[ "$total" -eq 1500 ] || fail "counts.csv holds $total subjects, not 1500"
echo "ok: counts.csv holds the count vectors of long.csv (1500 subjects)"

# 4. The independent figures of both tables are equal.
if command -v python3 >/dev/null 2>&1; then
    python3 "$kappa" --layout counts --weight n counts.csv > counts.figures.json || fail "independent_kappa.py failed on counts.csv"
    python3 "$kappa" --layout long long.csv > long.figures.json || fail "independent_kappa.py failed on long.csv"
    python3 - counts.figures.json long.figures.json <<'PY' || fail "independent figures differ between counts.csv and long.csv"
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:3])
for d in (a, b):
    for k in ("table", "layout", "raters", "repeated_subject_rater_pairs"):
        d.pop(k, None)
if a != b:
    sys.exit(1)
o = a["overall"]
print("ok: independent figures equal: N %d, T %d, kappa %.6f, z %.4f, Po %.6f, Pe %.6f"
      % (a["subjects"], a["ratings"], o["kappa"], o["z"], o["po"], o["pe"]))
PY
else
    echo "note: python3 not found, independent figures not computed"
fi

if [ "$mode" = no-agreon ]; then
    echo "PASS (agreon not run)"
    exit 0
fi

# 5. agreon on both tables, then the comparison.
echo "comparing JSON with $comparer"
"$agreon" --import counts.csv --layout counts --weight n --direct --json > counts.stdout 2> counts.stderr \
    || { cat counts.stdout counts.stderr >&2; fail "agreon failed on counts.csv"; }
"$agreon" --import long.csv --layout long --direct --json > long.stdout 2> long.stderr \
    || { cat long.stdout long.stderr >&2; fail "agreon failed on long.csv"; }
[ -f counts.json ] || fail "agreon wrote no counts.json"
[ -f long.json ] || fail "agreon wrote no long.json"
compare_json counts.json long.json || fail "figures that depend only on the counts differ between counts.json and long.json"
echo "PASS"
