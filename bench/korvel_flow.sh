#!/bin/sh
# Speed and memory of a korvel flow run: a prismatic channel of 1500 nodes
# 100 m apart, one triangular 6-hour inflow event (type-3 file), 60 s steps,
# diffusion and dynamic wave, without and with sediment (three classes).
# Builds a Release korvel first.
#
#   sh bench/korvel_flow.sh [build-dir]        (default: build-bench)
#   CULVERT=culvert sh bench/korvel_flow.sh     (a culvert in the middle)
#
# For each wave form, two runs: run type 1 (the adjustment period of 1000
# steps and the event, writing ic.txt) and run type 2 (the event alone, from
# ic.txt). Prints wall time and peak resident memory of each whole process
# (/usr/bin/time -v). Goal: under 1 s and under 64 MB for flow alone; with
# sediment, the event within 3 times the time of flow alone.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(mkdir -p "${1:-$ROOT/build-bench}" && cd "${1:-$ROOT/build-bench}" && pwd)
NODES=${NODES:-1500}

[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
{ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF &&
  cmake --build "$BUILD" --target korvel -j 4; } >"$WORK/build.log" 2>&1 ||
  { cat "$WORK/build.log"; exit 1; }
KORVEL="$BUILD/model/korvel"
cd "$WORK"

# Prints "<label>: wall <s> s, peak <MB> MB" for one run of korvel on p.prj.
timed() {
  label=$1
  /usr/bin/time -v "$KORVEL" p.prj >console.txt 2>time.txt || {
    echo "$label: korvel failed"; tail -n 3 console.txt; exit 1; }
  [ -f kvl_ok.txt ] || { echo "$label: no kvl_ok.txt"; tail -n 3 console.txt; exit 1; }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  SECS=$(awk -v w="$wall" 'BEGIN {
    n = split(w, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }')
  awk -v l="$label" -v s="$SECS" -v kb="$kb" 'BEGIN {
    printf "%-34s wall %6.2f s   peak %6.1f MB\n", l, s, kb / 1024 }'
  rm -f kvl_ok.txt
}

echo "korvel: prismatic channel of $NODES nodes 100 m apart, 6-hour triangular event, 60 s steps${CULVERT:+, a culvert in the middle}"
for wave in DIFFUSION DYNAMIC; do
  python3 "$ROOT/bench/make_prismatic.py" "$NODES" 100 "$wave" 1 $CULVERT
  timed "$wave, adjustment and event"
  python3 "$ROOT/bench/make_prismatic.py" "$NODES" 100 "$wave" 2 $CULVERT
  timed "$wave, event from ic.txt"
  flow=$SECS
  python3 "$ROOT/bench/make_prismatic.py" "$NODES" 100 "$wave" 2 sediment $CULVERT
  timed "$wave, event with sediment"
  awk -v f="$flow" -v s="$SECS" 'BEGIN {
    if (f > 0) printf "%-34s %.2f times flow alone\n", "", s / f }'
done
