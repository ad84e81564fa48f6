#!/bin/sh
# korvel beside EPA SWMM 5 on the channel of bench/korvel_flow.sh: 1500 nodes
# 100 m apart, the 6-hour triangular flood (2 to 60 m3/s at the source), from
# the state korvel's adjustment period settles at. SWMM 5 is a public storm
# water model used here as a yardstick only: this script builds it from its
# source archive outside the project tree, and the project neither links nor
# ships any of it.
#
#   sh bench/swmm_side_by_side.sh [build-dir]      (default: build-bench)
#
# Settings (environment):
#   SWMM_SRC    the source archive (default ../shared/peers/swmm5-src.tar.gz
#               beside the project)
#   SWMM_DIR    where it is built, outside the project (default
#               ${TMPDIR:-/tmp}/korvel-bench-swmm5; built once, then reused)
#   WAVES       korvel's wave forms (DYNAMIC DIFFUSION)
#   DT          korvel's time step, s (60);  STEP  SWMM's routing step, s (30)
#   REPS        timed runs of each (5)
#   HOURS       length of the accuracy runs, h (48: the flood passes the
#               outlet at about 33 hours; 0 leaves them out)
#   REF_DT, REF_STEP  the short steps of each model's reference run (10, 5)
#
# Time: each model's CPU time (user + system of the whole process: reading
# its input, the event, writing its files), REPS runs each in turn, median,
# and the ratio korvel / SWMM. korvel runs the event from its
# initial-conditions file (run type 2) and writes no result series; SWMM
# routes by the dynamic wave at a fixed step, reports no node or link series,
# and starts from korvel's initial depths and discharges.
#
# Accuracy: the event run for HOURS (the inflow held at its last value after
# the 6 hours), discharge at nodes 100 (10 km down), 500 and the outlet,
# every minute: each model's peak and its time, each model against its own
# run at the short step (what its step costs), and the two against each
# other at both steps.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(mkdir -p "${1:-$ROOT/build-bench}" && cd "${1:-$ROOT/build-bench}" && pwd)
SWMM_SRC=${SWMM_SRC:-$(cd "$ROOT/.." && pwd)/shared/peers/swmm5-src.tar.gz}
SWMM_DIR=${SWMM_DIR:-${TMPDIR:-/tmp}/korvel-bench-swmm5}
WAVES=${WAVES:-DYNAMIC DIFFUSION}
DT=${DT:-60}
STEP=${STEP:-30}
REPS=${REPS:-5}
HOURS=${HOURS:-48}
REF_DT=${REF_DT:-10}
REF_STEP=${REF_STEP:-5}
NODES=1500
STATIONS=100,500,$NODES

case $SWMM_DIR in /*) ;; *) SWMM_DIR=$(pwd)/$SWMM_DIR ;; esac
case $SWMM_DIR/ in "$ROOT"/*)
  echo "SWMM_DIR must lie outside the project ($ROOT)"; exit 1 ;;
esac

# korvel, Release.
{ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF &&
  cmake --build "$BUILD" --target korvel -j 3; } >"$BUILD/swmm-side-by-side-build.log" 2>&1 ||
  { tail -n 30 "$BUILD/swmm-side-by-side-build.log"; exit 1; }
KORVEL=$BUILD/model/korvel

# SWMM 5, Release, once.
SWMM=$(find "$SWMM_DIR/build" -name runswmm -type f -perm -u+x 2>/dev/null | head -n 1)
if [ -z "$SWMM" ]; then
  [ -f "$SWMM_SRC" ] || { echo "$SWMM_SRC not found"; exit 1; }
  echo "building EPA SWMM 5 in $SWMM_DIR"
  rm -rf "$SWMM_DIR"
  mkdir -p "$SWMM_DIR"
  tar xzf "$SWMM_SRC" -C "$SWMM_DIR"
  { cmake -S "$SWMM_DIR" -B "$SWMM_DIR/build" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$SWMM_DIR/build" -j 3; } >"$SWMM_DIR/build.log" 2>&1 ||
    { tail -n 30 "$SWMM_DIR/build.log"; exit 1; }
  SWMM=$(find "$SWMM_DIR/build" -name runswmm -type f -perm -u+x | head -n 1)
  [ -n "$SWMM" ] || { echo "the SWMM build made no runswmm"; exit 1; }
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# cpu <command...>: appends the CPU seconds of one run to cpu.txt.
cpu() {
  t=$(python3 "$ROOT/bench/cpu_time.py" console.txt "$@") ||
    { echo "$*: failed in $(pwd)"; tail -n 5 console.txt; exit 1; }
  echo "$t" | awk '{ print $2 }' >>cpu.txt
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# korvel_project <dir> <wave>: the adjustment period, then the event's
# project from its initial conditions, with time step DT.
korvel_project() {
  mkdir -p "$1"
  (cd "$1" && python3 "$ROOT/bench/make_prismatic.py" $NODES 100 "$2" 1 >/dev/null &&
   "$KORVEL" p.prj >adjustment.txt 2>&1 && python3 "$ROOT/bench/make_prismatic.py" $NODES 100 "$2" 2 &&
   sed -i "s/^KVL_RUN_TIMESTEP_SECONDS\\\$.*/KVL_RUN_TIMESTEP_SECONDS\$$DT/" p.prj && rm -f kvl_ok.txt) ||
    { echo "korvel's adjustment period failed in $1"; exit 1; }
}

echo "korvel: $KORVEL"
echo "SWMM:   $SWMM"
echo "channel of $NODES nodes 100 m apart, 6-hour flood; CPU time, median of $REPS runs each"
for wave in $WAVES; do
  korvel_project "$WORK/$wave" "$wave"
done
first=$(echo $WAVES | cut -d' ' -f1)
# SWMM's input from the first wave's project (both settle at the same state).
(cd "$WORK/$first" && python3 "$ROOT/bench/make_swmm.py" "$STEP" 6 3600 >"$WORK/swmm.inp")
mkdir -p "$WORK/swmm"
: >"$WORK/swmm/cpu.txt"
for wave in $WAVES; do : >"$WORK/$wave/cpu.txt"; done
r=0
while [ $r -lt "$REPS" ]; do
  for wave in $WAVES; do (cd "$WORK/$wave" && cpu "$KORVEL" p.prj); done
  (cd "$WORK/swmm" && cpu "$SWMM" ../swmm.inp run.rpt run.out)
  r=$((r + 1))
done
range() { sort -n "$1" | awk 'NR == 1 { a = $1 } { b = $1 } END { printf "(%.3f to %.3f)", a, b }'; }
swmm=$(median <"$WORK/swmm/cpu.txt")
grep -q "Continuity Error" "$WORK/swmm/run.rpt" || { echo "SWMM wrote no report"; exit 1; }
printf "  %-40s %7.3f s %s\n" "SWMM 5 dynamic wave, $STEP s steps" "$swmm" "$(range "$WORK/swmm/cpu.txt")"
sed -n 's/^ *Continuity Error (%) \.* */    flow continuity error (%): /p' "$WORK/swmm/run.rpt"
for wave in $WAVES; do
  k=$(median <"$WORK/$wave/cpu.txt")
  awk -v w="$wave" -v dt="$DT" -v k="$k" -v s="$swmm" -v r="$(range "$WORK/$wave/cpu.txt")" 'BEGIN {
    printf "  %-40s %7.3f s %s   %.2f times SWMM 5\n", "korvel " tolower(w) " wave, " dt " s steps", k, r, k / s }'
done

[ "$HOURS" -gt 0 ] || exit 0
# Accuracy: the event held on for HOURS, discharge every minute at the
# stations; korvel's first wave at DT and REF_DT, SWMM at STEP and REF_STEP.
echo "accuracy: the event run for $HOURS hours, discharge at nodes $STATIONS every minute"
acc() {  # acc <label> <korvel dt>
  d=$WORK/$1
  rm -rf "$d"
  cp -R "$WORK/$first" "$d"
  (cd "$d" && python3 - "$HOURS" "$2" "$STATIONS" <<'EOF'
import re, sys
hours, dt, stations = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].split(",")
# bc.txt: the event's length (line 8, minutes) and a last set that holds
# the inflow of the one before it.
lines = open("bc.txt").read().split("\n")
last_q = [l for l in lines if l.startswith("1 ")][-1]
lines[7] = str(60 * hours)
open("bc.txt", "w").write("\n".join(l for l in lines if l) + f"\n{60 * hours}\n{last_q}\n")
every = max(1, 60 // dt)
with open("md.txt", "w") as f:
    f.write(f"TS\n1\n1\n{len(stations)}\n" + "".join(f"{n} {every}\n" for n in stations))
with open("p.prj", "a") as f:
    f.write("KVL_MD_FILE_NAME$md.txt\nKVL_MP_FILE_TYPE$1\nKVL_MP_TS_FILE_NAME$out\n")
text = re.sub(r"^KVL_RUN_TIMESTEP_SECONDS\$.*$", f"KVL_RUN_TIMESTEP_SECONDS${dt}", open("p.prj").read(),
              flags=re.M)
open("p.prj", "w").write(text)
EOF
  ) && (cd "$d" && "$KORVEL" p.prj >console.txt 2>&1 && [ -f kvl_ok.txt ]) ||
    { echo "korvel's accuracy run $1 failed"; tail -n 5 "$d/console.txt"; exit 1; }
}
swmm_acc() {  # swmm_acc <label> <step>
  (cd "$WORK/k$DT" && python3 "$ROOT/bench/make_swmm.py" "$2" "$HOURS" 60 $(echo $STATIONS | tr , ' ') \
    >"$WORK/$1.inp") && "$SWMM" "$WORK/$1.inp" "$WORK/$1.rpt" "$WORK/$1.out" >/dev/null 2>&1 ||
    { echo "SWMM's accuracy run $1 failed"; tail -n 20 "$WORK/$1.rpt"; exit 1; }
}
acc "k$DT" "$DT"
acc "k$REF_DT" "$REF_DT"
swmm_acc "s$STEP" "$STEP"
swmm_acc "s$REF_STEP" "$REF_STEP"
for s in "$STEP" "$REF_STEP"; do
  sed -n "s/^ *Continuity Error (%) \\.* */    SWMM at $s s: flow continuity error (%): /p" "$WORK/s$s.rpt"
done
python3 "$ROOT/bench/hydrographs.py" "$STATIONS" \
  "korvel-${DT}s=$WORK/k$DT/out" "korvel-${REF_DT}s=$WORK/k$REF_DT/out" \
  "swmm-${STEP}s=$WORK/s$STEP.out" "swmm-${REF_STEP}s=$WORK/s$REF_STEP.out" -- \
  "korvel-${DT}s:korvel-${REF_DT}s" "swmm-${STEP}s:swmm-${REF_STEP}s" \
  "korvel-${DT}s:swmm-${STEP}s" "korvel-${REF_DT}s:swmm-${REF_STEP}s"
