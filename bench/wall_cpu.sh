#!/bin/sh
# Wall time against CPU time of korvel on real TOPAZ applications: what a run
# spends waiting on files rather than computing. Each application is set up
# once per time step by examples/real_terrain.sh (minimum order 1, the outlet
# charted), then korvel runs REPS times in that folder; the medians of wall
# time and of CPU time (user + system of the process, in microseconds) and
# their ratio are printed. Run it on the disk the runs are meant for (the
# folder's file system is printed: tmpfs hides the cost of creating files)
# and on an idle machine (a busy one adds the wait for a processor).
#
#   sh bench/wall_cpu.sh [build-dir [run-dir]]   (default build, build-bench/wall-cpu)
#   APPS="dir1 dir2"   TOPAZ application folders (default ../shared/testdata/
#                      topaz-real-small and topaz-real-large beside the project)
#   STEPS="60 1"       time steps in s;  REPS=5 runs of each
#   KORVEL=path        another korvel to time on the same projects
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
RUNS=${2:-$ROOT/build-bench/wall-cpu}
case $RUNS in /*) ;; *) RUNS=$(pwd)/$RUNS ;; esac
DATA=$(cd "$ROOT/.." && pwd)/shared/testdata
APPS=${APPS:-"$DATA/topaz-real-small $DATA/topaz-real-large"}
STEPS=${STEPS:-"60 1"}
REPS=${REPS:-5}
KORVEL=${KORVEL:-$BUILD/model/korvel}
case $KORVEL in /*) ;; *) KORVEL=$(pwd)/$KORVEL ;; esac
[ -x "$KORVEL" ] || { echo "$KORVEL not found; build first (make build)"; exit 1; }
mkdir -p "$RUNS"
echo "korvel: $KORVEL"
echo "runs in $RUNS ($(stat -f -c %T "$RUNS") file system), $REPS runs each, medians"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for app in $APPS; do
  for dt in $STEPS; do
    dir=$RUNS/$(basename "$app")-dt$dt
    if [ ! -f "$dir/rt.prj" ]; then
      DT=$dt sh "$ROOT/examples/real_terrain.sh" "$app" 1 "$BUILD" "$dir" >"$RUNS/setup.log" 2>&1 ||
        { tail -n 20 "$RUNS/setup.log"; exit 1; }
    fi
    : >"$dir/times.txt"
    i=0
    while [ $i -lt "$REPS" ]; do
      (cd "$dir" && python3 "$ROOT/bench/cpu_time.py" korvel.txt "$KORVEL" rt.prj >>times.txt) ||
        { echo "$dir: korvel failed"; tail -n 5 "$dir/korvel.txt"; exit 1; }
      i=$((i + 1))
    done
    wall=$(awk '{ print $1 }' "$dir/times.txt" | median)
    cpu=$(awk '{ print $2 }' "$dir/times.txt" | median)
    awk -v a="$(basename "$app")" -v dt="$dt" -v w="$wall" -v c="$cpu" 'BEGIN {
      printf "%-20s dt %4s s   wall %9.3f s   CPU %9.3f s   wall / CPU %5.2f\n", a, dt, w, c, (c > 0 ? w / c : 0) }'
  done
done
