#!/bin/sh
# The flow on real terrain at its extremes: runs examples/real_terrain.sh
# over a grid of cases on the TOPAZ applications of a folder (both waves,
# steps of 1 to 600 s, the default storm, 150 mm and sharp storms, every
# minimum order, sediment with every formula and bed-load method, banks on
# and off) with bench/kvl_probe in korvel's place, and prints one line a
# run and a verdict:
#
#   water   korvel's own balance of the event, per cent of the storm's water
#   check   the same from the inflow file and the outlet's results alone
#           (real_terrain.sh's "against what should reach the outlet")
#   floor   water made at nodes held at their minimum depth, m3
#   vmax    the largest velocity at any node and step, m/s
#   vfloor  the largest at a node held at its minimum depth, m/s
#   limit   the share of steps whose sweeps ended at their limit, per cent
#   again   dynamic-wave steps solved again in the diffusion form
#
# A run passes when both balances are within 0.1 %, no velocity exceeds 30
# m/s, none at a node at its minimum depth exceeds 5 m/s and at most 10 %
# of the steps end at the sweep limit.
#
#   sh bench/flow_sweep.sh testdata-dir [build-dir [out-dir]]
#
# testdata-dir holds the applications (topaz-real-small, topaz-real-large);
# build-dir a Release build with bench/kvl_probe (default build). GRID
# chooses the cases: issue (the cases that once made water, default), grid
# (waves x steps x storms on every application and order), sediment
# (formulas x bed-load methods x banks), all; MATCH keeps the cases whose
# name contains it; JOBS runs (default 4); EVENT_MIN as real_terrain.sh.
# Prints a summary line at the end; exit status 1 when a run failed.
set -eu

ROOT=${ROOT_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
[ $# -ge 1 ] || { echo "usage: sh bench/flow_sweep.sh testdata-dir [build-dir [out-dir]]" >&2; exit 1; }
DATA=$(cd "$1" && pwd)
BUILD=${2:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
OUT=${3:-$BUILD/flow-sweep}
case $OUT in /*) ;; *) OUT=$(pwd)/$OUT ;; esac
GRID=${GRID:-issue}
JOBS=${JOBS:-4}
MATCH=${MATCH:-}

# The programs are copied: a build made while the sweep runs does not
# change them under it.
if [ "${FLOW_SWEEP_CASE:-}" != 1 ]; then
  for prog in "$BUILD/bench/kvl_probe" "$BUILD/basinprep/basinprep"; do
    [ -x "$prog" ] || { echo "flow_sweep: $prog not found; build first (make build)" >&2; exit 1; }
  done
  mkdir -p "$OUT/bin/model" "$OUT/bin/basinprep"
  cp "$BUILD/bench/kvl_probe" "$OUT/bin/model/korvel"
  cp "$BUILD/basinprep/basinprep" "$OUT/bin/basinprep/basinprep"
  # real_terrain.sh as it stands now, with the example's sediment tables it
  # takes from beside it.
  mkdir -p "$OUT/examples/small-basin"
  cp "$ROOT/examples/real_terrain.sh" "$OUT/bin/real_terrain.sh"
  cp "$ROOT"/examples/small-basin/smallbasin_sed*.dbf "$OUT/examples/small-basin/"
  cp "$0" "$OUT/bin/flow_sweep.sh"
fi

# The cases: "name app order settings...".
cases() {
  sharp="PEAK_MIN=5 BASE_MIN=15"
  if [ "$GRID" = issue ] || [ "$GRID" = all ]; then
    cat <<EOF
L1-dt1-dyn large 1 DT=1 WAVE=2
L1-dt5-dyn large 1 DT=5 WAVE=2
L1-dt10-dyn large 1 DT=10 WAVE=2
L2-dt1-dyn large 2 DT=1 WAVE=2
S1-dt1-dyn small 1 DT=1 WAVE=2
S1-dt5-dyn-sed4 small 1 DT=5 WAVE=2 SEDIMENT=4
L1-dt5-dyn-sed4 large 1 DT=5 WAVE=2 SEDIMENT=4
S1-sharp150 small 1 $sharp STORM_MM=150
L1-sharp150 large 1 $sharp STORM_MM=150
L2-sharp150 large 2 $sharp STORM_MM=150
L3-sharp150 large 3 $sharp STORM_MM=150
L1-sharp150-dyn large 1 $sharp STORM_MM=150 WAVE=2
L2-sharp150-dyn large 2 $sharp STORM_MM=150 WAVE=2
S1-sharp-sed4 small 1 $sharp SEDIMENT=4
L1-sharp-sed4 large 1 $sharp SEDIMENT=4
L1-500-sed4 large 1 STORM_MM=500 SEDIMENT=4
L1-sed4-dyn large 1 SEDIMENT=4 WAVE=2
EOF
    for f in 1 2 3 4 5; do
      echo "L1-sed$f-bed2 large 1 SEDIMENT=$f BED_METH=2"
      echo "L1-sed$f-bed3 large 1 SEDIMENT=$f BED_METH=3"
    done
    echo "L1-sed4-bed2-nobank large 1 SEDIMENT=4 BED_METH=2 BANKS=0"
    for app in small large; do
      for o in 1 2 3; do echo "$app-o$o-dt600-sharp $app $o DT=600 $sharp"; done
    done
  fi
  if [ "$GRID" = grid ] || [ "$GRID" = all ]; then
    for app in small large; do
      for o in 1 2 3; do
        for w in 1 2; do
          for dt in 1 5 10 60 600; do
            echo "$app-o$o-w$w-dt$dt-default $app $o WAVE=$w DT=$dt"
            echo "$app-o$o-w$w-dt$dt-150 $app $o WAVE=$w DT=$dt STORM_MM=150"
            echo "$app-o$o-w$w-dt$dt-sharp20 $app $o WAVE=$w DT=$dt $sharp"
            echo "$app-o$o-w$w-dt$dt-sharp150 $app $o WAVE=$w DT=$dt $sharp STORM_MM=150"
          done
        done
      done
    done
  fi
  if [ "$GRID" = sediment ] || [ "$GRID" = all ]; then
    for app in small large; do
      for o in 1 2 3; do
        for f in 1 2 3 4 5; do
          for m in 1 2 3; do
            for b in 0 1; do echo "$app-o$o-sed$f-bed$m-bank$b $app $o SEDIMENT=$f BED_METH=$m BANKS=$b"; done
          done
        done
      done
    done
  fi
}

# One case: runs it into $OUT/<name> and prints its line.
run_case() {
  name=$1 app=$2 order=$3
  shift 3
  dir=$OUT/$name
  rm -rf "$dir"
  set +e
  env "$@" sh "$OUT/bin/real_terrain.sh" "$DATA/topaz-real-$app" "$order" "$OUT/bin" "$dir" \
    >"$OUT/$name.log" 2>&1
  status=$?
  set -e
  if grep -q 'The channel network gives 0 node' "$OUT/$name.log"; then
    printf "%-28s skip: no channel network at this minimum order\n" "$name"
    return
  fi
  awk -v name="$name" -v status="$status" '
    FILENAME ~ /\.log$/ && /made .* of the storm.s water/ {
      for (i = 1; i <= NF; i++) {
        if ($i == "made") made = $(i + 1)
        if ($i ~ /^\(/ && water == "") water = substr($i, 2)
        if ($i == "water),") floor = $(i + 1)
      }
    }
    FILENAME ~ /\.log$/ && /against what should reach the outlet/ { check = $(NF - 1) }
    FILENAME ~ /kvl_probe/ && /^steps/ { limit = $7; gsub(/[()]/, "", limit) }
    FILENAME ~ /kvl_probe/ && /^largest velocity/ { vmax = $3 }
    FILENAME ~ /kvl_probe/ && /^floor node-steps/ { vfloor = $7 }
    FILENAME ~ /kvl_probe/ && /^solved again in the diffusion form/ { again = $(NF - 1) }
    END {
      ok = status == 0 || status == 3
      w = water + 0; c = check + 0
      pass = ok && status == 0 && water != "" && w <= 0.1 && w >= -0.1 && \
             c <= 0.1 && c >= -0.1 && vmax + 0 <= 30 && vfloor + 0 <= 5 && limit + 0 <= 10
      printf "%-28s st %d water %8s check %7s floor %10s vmax %9s vfloor %8s limit %5s again %5s  %s\n",
        name, status, water == "" ? "-" : water "%", check == "" ? "-" : check, floor == "" ? "-" : floor,
        vmax == "" ? "-" : vmax, vfloor == "" ? "-" : vfloor, limit == "" ? "-" : limit "%",
        again == "" ? "-" : again, pass ? "ok" : "FAIL"
    }' "$OUT/$name.log" "$dir/kvl_probe.txt" 2>/dev/null ||
    printf "%-28s st %d (no output)  FAIL\n" "$name" "$status"
}

if [ "${FLOW_SWEEP_CASE:-}" = 1 ]; then
  shift 3
  run_case "$@"
  exit 0
fi

cases | { if [ -n "$MATCH" ]; then grep -e "$MATCH"; else cat; fi; } >"$OUT/cases.txt"
echo "flow_sweep: $(wc -l <"$OUT/cases.txt") runs, $JOBS at a time, into $OUT"
# Each line: name app order settings; a child runs it.
tr '\n' '\0' <"$OUT/cases.txt" |
  xargs -0 -P "$JOBS" -I{} sh -c 'FLOW_SWEEP_CASE=1 ROOT_DIR="$5" sh "$0" "$1" "$2" "$3" $4' \
    "$OUT/bin/flow_sweep.sh" "$DATA" "$BUILD" "$OUT" {} "$ROOT" | tee "$OUT/results.txt"
total=$(grep -vc ' skip: ' "$OUT/results.txt" || true)
failed=$(grep -c 'FAIL$' "$OUT/results.txt" || true)
echo "flow_sweep: $((total - failed)) of $total runs pass"
[ "$failed" -eq 0 ]
