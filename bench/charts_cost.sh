#!/bin/sh
# What charting every node costs korvel: the large real application (or
# another, APP) set up by examples/real_terrain.sh at minimum order 1 with
# its default charts (discharge and flow area at the outlet every step),
# then run with the same charts, with a time series of discharge and flow
# area at every node, and with one of five variables (discharge, stage,
# flow area, mean depth, Froude number) at every node, every step. The three
# run in turn, REPS rounds; the result files of the run before are removed
# first, outside the time taken. Prints the median CPU time (user + system
# of the process) of each and its ratio to the default charts.
#
#   sh bench/charts_cost.sh [build-dir [run-dir]]   (default build, build-bench/charts)
#   APP=dir       TOPAZ application (default ../shared/testdata/topaz-real-large)
#   REPS=5        rounds;  DT=60 time step, s
#   KORVEL="path ..."  other korvels to time on the same projects, in the
#                 same rounds (programs compared side by side)
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
RUNS=${2:-$ROOT/build-bench/charts}
case $RUNS in /*) ;; *) RUNS=$(pwd)/$RUNS ;; esac
APP=${APP:-$(cd "$ROOT/.." && pwd)/shared/testdata/topaz-real-large}
REPS=${REPS:-5}
DT=${DT:-60}
PROGS=
for k in ${KORVEL:-$BUILD/model/korvel}; do
  case $k in /*) ;; *) k=$(pwd)/$k ;; esac
  [ -x "$k" ] || { echo "$k not found; build first (make build)"; exit 1; }
  PROGS="$PROGS $k"
done
mkdir -p "$RUNS"
base=$RUNS/$(basename "$APP")-dt$DT
if [ ! -f "$base-outlet/rt.prj" ]; then
  rm -rf "$base-outlet"
  DT=$DT sh "$ROOT/examples/real_terrain.sh" "$APP" 1 "$BUILD" "$base-outlet" >"$RUNS/setup.log" 2>&1 ||
    { tail -n 20 "$RUNS/setup.log"; exit 1; }
fi
# The other two: the same project, its chart data file asking for every node.
for v in all2 all5; do
  rm -rf "$base-$v"
  mkdir "$base-$v"
  cp "$base-outlet"/*.dbf "$base-outlet"/rt.prj "$base-outlet"/rt_storm.txt "$base-$v/"
  codes="2
1 3"
  [ $v = all5 ] && codes="5
1 2 3 4 5"
  n=$(awk '$1 ~ /^[0-9]+$/' "$base-outlet/Kvl_ND.txt" | wc -l)
  { printf 'TS\n%s\n' "$codes"; awk -v n="$n" 'BEGIN { print n; for (i = 1; i <= n; i++) print i, 1 }'
    printf 'SNP\n1000000\n'; } >"$base-$v/rt_charts.txt"
done

echo "$(basename "$APP"), minimum order 1, $DT s steps; $REPS rounds, medians of CPU time"
# cpu <korvel> <out file>: appends "<wall> <CPU> <system CPU>" in seconds of
# a run of it in the current folder.
cpu() {
  python3 "$ROOT/bench/cpu_time.py" korvel.txt "$1" rt.prj >>"$2" ||
    { echo "$(pwd): korvel failed"; tail -n 5 korvel.txt; exit 1; }
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rm -f "$RUNS"/cpu-*.txt
r=0
while [ $r -lt "$REPS" ]; do
  i=0
  for k in $PROGS; do
    i=$((i + 1))
    for v in outlet all2 all5; do
      rm -f "$base-$v"/rt_ts-*.txt "$base-$v"/rt_snp-*.txt
      (cd "$base-$v" && cpu "$k" "$RUNS/cpu-$i-$v.txt")
    done
  done
  r=$((r + 1))
done

i=0
for k in $PROGS; do
  i=$((i + 1))
  echo "korvel: $k"
  ref=$(awk '{ print $2 }' "$RUNS/cpu-$i-outlet.txt" | median)
  for v in outlet all2 all5; do
    cpu=$(awk '{ print $2 }' "$RUNS/cpu-$i-$v.txt" | median)
    sys=$(awk '{ print $3 }' "$RUNS/cpu-$i-$v.txt" | median)
    mb=$(cat "$base-$v"/rt_ts-*.txt | wc -c | awk '{ printf "%.0f", $1 / 1e6 }')
    case $v in
      outlet) what="outlet, 2 variables" ;;
      all2) what="every node, 2 variables" ;;
      all5) what="every node, 5 variables" ;;
    esac
    awk -v w="$what" -v c="$cpu" -v s="$sys" -v r="$ref" -v mb="$mb" 'BEGIN {
      printf "  %-26s CPU %7.3f s (system %6.3f s)  %5.2f times  %5d MB of series\n", w, c, s, c / r, mb }'
  done
done
