#!/bin/sh
# tools/check-layers over a made-up src/ beside a copy of the script: a
# tree whose includes all point down passes; each include below, added to
# a file of stats/ (rank 1), must be refused, however it is written.
set -eu
script=${1:?usage: check_layers_test.sh TOOLS/check-layers}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools" "$work/src/base" "$work/src/stats/numeric" "$work/src/datafile" "$work/src/import" \
  "$work/src/report" "$work/src/app"
cp "$script" "$work/tools/check-layers"
printf '#include "base/words.h"\n#include <sys/stat.h>\n#include <vector>\n' >"$work/src/base/words.cpp"
printf '#include "stats/numeric/extended.h"\n#include "base/words.h"\n' >"$work/src/stats/kappa.cpp"
printf '#include "stats/kappa.h"\n#include "datafile/run_context.h"\n#include "base/words.h"\n' >"$work/src/report/results.cpp"
printf '#include "report/results.h"\n#include "import/label_set.h"\n' >"$work/src/app/main.cpp"
"$work/tools/check-layers" || { echo "a tree whose includes point down was refused"; exit 1; }

failed=0
refused() {
  cp "$work/src/stats/kappa.cpp" "$work/kappa.kept"
  printf '%s\n' "$1" >>"$work/src/stats/kappa.cpp"
  if "$work/tools/check-layers" >/dev/null; then
    echo "not refused in stats/: $1"
    failed=1
  fi
  mv "$work/kappa.kept" "$work/src/stats/kappa.cpp"
}
refused '#include "datafile/run_context.h"'  # the same rank
refused '#include "app/analysis.h"'          # a higher rank
refused '#include <report/json_results.h>'
refused '  #include "import/label_set.h"'
refused '# include "app/analysis.h"'
refused '#include"app/analysis.h"'
refused '#include "../app/analysis.h"'
refused '#include "stats/../app/analysis.h"'

mkdir "$work/src/extra"
if "$work/tools/check-layers" >/dev/null; then
  echo "a folder with no rank was taken"
  failed=1
fi
exit $failed
