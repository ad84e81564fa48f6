#!/bin/sh
# Instruction counts of the flow solution under callgrind: steadier than
# wall time on a shared machine, so the measure for deciding on a change.
#
#   sh bench/instructions.sh [build-dir]      (default: build-bench)
#
# Counts two runs of a Release build: korvel on the 1500-node prismatic
# channel's diffusion event from an initial-conditions file (made first by
# a native run type 1), and flow_bench on 1500 nodes with 30 adjustment
# and 60 event steps per wave form. Each takes one to two minutes.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(mkdir -p "${1:-$ROOT/build-bench}" && cd "${1:-$ROOT/build-bench}" && pwd)
command -v valgrind >/dev/null || { echo "valgrind not found"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
{ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF &&
  cmake --build "$BUILD" --target korvel flow_bench -j 4; } >"$WORK/build.log" 2>&1 ||
  { cat "$WORK/build.log"; exit 1; }

# Prints "<label>: <count> instructions" for one command under callgrind.
count() {
  label=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" "$@" >/dev/null 2>"$WORK/cg.txt" ||
    { echo "$label: failed"; tail -n 5 "$WORK/cg.txt"; exit 1; }
  n=$(sed -n 's/.*Collected : //p' "$WORK/cg.txt")
  printf "%-44s %15s instructions\n" "$label:" "$n"
}

cd "$WORK"
python3 "$ROOT/bench/make_prismatic.py" 1500 100 DIFFUSION 1
"$BUILD/model/korvel" p.prj >/dev/null
python3 "$ROOT/bench/make_prismatic.py" 1500 100 DIFFUSION 2
count "korvel, diffusion event from ic.txt" "$BUILD/model/korvel" p.prj
count "flow_bench 1500 nodes, 30 + 60 steps x 2" "$BUILD/bench/flow_bench" 1500 100 0.001 30 60
