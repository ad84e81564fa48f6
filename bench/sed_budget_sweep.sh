#!/bin/sh
# The sediment budget of storms on real terrain, run by run: every
# transport formula, with banks and without, on both applications at
# their minimum orders 1 to 3, the default storm and one of 150 mm; then each
# bed-load, suspended-load and washload adaptation method. Each run is
# examples/real_terrain.sh with every node's section charted (CS_NODES=all);
# one line a run:
#
#   korvel     the budget korvel states at the event's end, drawn from the
#              section points in full precision: its error, % of what
#              entered (the sediment from the uplands and the banks, or
#              what left where that is more)
#   outputs    the budget drawn from the result files (Bed_Acc_Area_Change,
#              Toe_Store, Sed_Held and the outlet's yields), %
#   charted    the beds' and banks' change from the charted sections less
#              the outputs' (m3), and what the printed points' rounding
#              (six significant digits) may make of it, three standard
#              deviations
#   status     korvel's exit status (3: its budget was out by more than 1 %)
#
# A run passes when both budgets close within 0.5 %, the charted sections
# agree with the outputs within their rounding, and korvel's status is 3
# exactly when its budget is out by more than 1 %. The last line is the
# verdict; the script ends with status 1 when a run failed.
#
# Usage: sh bench/sed_budget_sweep.sh topaz-root [build-dir [out-dir]]
#        topaz-root holds topaz-real-small and topaz-real-large; build-dir
#        the built programs (default build); out-dir the runs (default
#        <build-dir>/sed-sweep). JOBS runs at once (default 1); QUICK=1 the
#        first grid at order 1 only.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: sh bench/sed_budget_sweep.sh topaz-root [build-dir [out-dir]]" >&2; exit 1; }
TOPAZ=$(cd "$1" && pwd)
BUILD=${2:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
OUT=${3:-$BUILD/sed-sweep}
case $OUT in /*) ;; *) OUT=$(pwd)/$OUT ;; esac
JOBS=${JOBS:-1}
QUICK=${QUICK:-0}
mkdir -p "$OUT"

# The runs: app order formula banks storm-mm bed sus wash. The small
# application has no network at minimum order 3.
ORDERS="1 2 3"
[ "$QUICK" = 1 ] && ORDERS=1
{
  for app in small large; do
    for ord in $ORDERS; do
      [ "$app$ord" = small3 ] && continue
      for storm in 20 150; do
        for banks in 0 1; do
          for f in 1 2 3 4 5; do echo "$app $ord $f $banks $storm 1 1 1"; done
        done
      done
    done
  done
  for app in small large; do
    for banks in 0 1; do
      for bed in 2 3 4 5; do echo "$app 1 4 $banks 20 $bed 1 1"; done
      for sus in 2 3; do echo "$app 1 4 $banks 20 1 $sus 1"; done
      echo "$app 1 4 $banks 20 1 1 2"
    done
  done
} >"$OUT/runs.txt"

# One run: its line into <run dir>.line.
cat >"$OUT/one.sh" <<'EOF'
set -u
ROOT=$1 TOPAZ=$2 BUILD=$3 OUT=$4
shift 4
set -- $1
app=$1 ord=$2 f=$3 banks=$4 storm=$5 bed=$6 sus=$7 wash=$8
name=$app-o$ord-f$f-b$banks-s$storm-m$bed$sus$wash
dir=$OUT/$name
STORM_MM=$storm SEDIMENT=$f BANKS=$banks BED_METH=$bed SUS_METH=$sus WASH_METH=$wash \
  CS_NODES=all sh "$ROOT/examples/real_terrain.sh" "$TOPAZ/topaz-real-$app" "$ord" "$BUILD" "$dir" \
  >"$dir.txt" 2>&1
rc=$?
status=$(sed -n 's/.*korvel did not end normally (exit status \([0-9]*\).*/\1/p' "$dir.txt")
[ -n "$status" ] || status=$([ "$rc" -eq 3 ] && echo 3 || echo 0)
[ "$rc" -eq 0 ] || [ "$rc" -eq 3 ] || status="fail"
awk -v name="$name" -v status="$status" '
  /error .* m3 \(.* % of the sediment that entered\)/ { k = $0; sub(/.*m3 \(/, "", k); sub(/ %.*/, "", k) }
  /balance: in - out - beds and banks - toes - held:/ { o = $0; sub(/.*m3 \(/, "", o); sub(/ %.*/, "", o) }
  /sections less Bed_Acc_Area_Change:/ { d = $4 }
  /3 standard deviations:/ { r = $0; sub(/.*deviations: /, "", r); sub(/ m3.*/, "", r) }
  /against what should reach the outlet:/ { w = $(NF - 1) }
  function abs(x) { x += 0; return x < 0 ? -x : x }
  END {
    ok = k != "" && o != "" && d != "" && abs(k) <= 0.5 && abs(o) <= 0.5 && abs(d) <= r + 0 &&
         ((status == 3) == (abs(k) > 1.0))
    printf "%-26s %6s %8s %8s %10s %9s %7s  %s\n", name, status, k == "" ? "-" : k,
      o == "" ? "-" : o, d == "" ? "-" : d, r == "" ? "-" : r, w == "" ? "-" : w, ok ? "ok" : "FAIL"
  }' "$dir.txt" "$dir/korvel.txt" >"$dir.line" 2>/dev/null ||
  printf "%-26s %6s %8s %8s %10s %9s %7s  %s\n" "$name" "$status" - - - - - FAIL >"$dir.line"
EOF

printf "%-26s %6s %8s %8s %10s %9s %7s  %s\n" run status korvel% outputs% charted-m3 3sigma water% verdict
xargs -P "$JOBS" -I{} sh "$OUT/one.sh" "$ROOT" "$TOPAZ" "$BUILD" "$OUT" "{}" <"$OUT/runs.txt"
fails=0
n=0
while read -r app ord f banks storm bed sus wash; do
  line=$OUT/$app-o$ord-f$f-b$banks-s$storm-m$bed$sus$wash.line
  n=$((n + 1))
  if [ -f "$line" ]; then cat "$line"; else echo "$app-o$ord-f$f-b$banks-s$storm-m$bed$sus$wash: no result FAIL"; fi
  grep -q 'FAIL$' "$line" 2>/dev/null && fails=$((fails + 1))
  [ -f "$line" ] || fails=$((fails + 1))
done <"$OUT/runs.txt"
if [ "$fails" -eq 0 ]; then
  echo "verdict: all $n runs pass"
else
  echo "verdict: $fails of $n runs FAIL"
  exit 1
fi
