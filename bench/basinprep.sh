#!/bin/sh
# Speed and memory of basinprep on one generated TOPAZ application of
# 2000 x 2000 cells. Builds a Release basinprep first, then reports the best
# wall time of REPEAT runs and the peak resident memory (GNU time's
# "Maximum resident set size").
#
#   sh bench/basinprep.sh [build-dir]        (default: build-bench)
#
# N (raster side, 2000), JUNCTIONS (300), LINKS, MINORD (1) and REPEAT (5)
# may be set in the environment; KEEP=1 keeps the generated application and
# names its directory.
#
# Without LINKS the application is a fishbone of JUNCTIONS tributaries (602
# links); goal: under 0.5 s and under 200 MB. With LINKS it is a comb of at
# least that many links: side stems, each a fishbone of short tributaries,
# joining a main stem along the last row (bench/make_topaz.py). LINKS=128000
# is the large network: goal under 2 s, every step linear in the links.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The build folder as an absolute path: the runs below work in a scratch
# directory.
BUILD=$(mkdir -p "${1:-$ROOT/build-bench}" && cd "${1:-$ROOT/build-bench}" && pwd)
REPEAT=${REPEAT:-5}
N=${N:-2000}
JUNCTIONS=${JUNCTIONS:-300}

[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)"; exit 1; }
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target basinprep -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
BP="$BUILD/basinprep/basinprep"

WORK=$(mktemp -d)
[ -n "$KEEP" ] && echo "work directory: $WORK" || trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

if [ -n "$LINKS" ]; then
  python3 "$ROOT/bench/make_topaz.py" comb "$N" "$LINKS"
else
  python3 "$ROOT/bench/make_topaz.py" fishbone "$N" "$JUNCTIONS"
fi

# One checked run: the closing line and the tables' record counts.
MINORD=${MINORD:-1}
"$BP" -minord "$MINORD" > run.txt
grep -q "successfully converted" run.txt || { cat run.txt; exit 1; }
records() { expr "$(wc -l < "$1")" - 2; }  # a dump: title, heading, one line per record
echo "output: $(records Kvl_ND.txt) nodes, $(records Kvl_RS.txt) raster cell records, $(records Kvl_SW.txt) subwatersheds"

best=""
peak=0
i=0
while [ $i -lt "$REPEAT" ]; do
  /usr/bin/time -v "$BP" -minord "$MINORD" >/dev/null 2>time.txt
  t=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s }' time.txt)
  m=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  best=$(awk -v b="$best" -v t="$t" 'BEGIN { print (b == "" || t < b) ? t : b }')
  [ "$m" -gt "$peak" ] && peak=$m
  i=$((i + 1))
done
awk -v t="$best" -v m="$peak" 'BEGIN { printf "basinprep  best wall time %.3f s of '"$REPEAT"' runs   peak resident %.1f MB\n", t, m / 1024 }'
