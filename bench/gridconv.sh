#!/bin/sh
# Speed of gridconv against gdal_translate on one generated 3000 x 3000
# Arc/Info ASCII grid: ARC to ARC and ARC to TIFF, each timed the same way
# in the same run. Builds a Release gridconv first.
#
#   sh bench/gridconv.sh [build-dir]        (default: build-bench)
#
# Prints one line per conversion with both times and the ratio
# gridconv / gdal_translate (at most 1.0 is the goal).
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The build folder as an absolute path: the runs below work in a scratch
# directory.
BUILD=$(mkdir -p "${1:-$ROOT/build-bench}" && cd "${1:-$ROOT/build-bench}" && pwd)
REPEAT=${REPEAT:-3}

command -v gdal_translate >/dev/null || { echo "gdal_translate not found (apt-get install gdal-bin)"; exit 1; }
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target gridconv -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
GC="$BUILD/rastertools/gridconv/gridconv"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# A smooth surface of elevations in metres with one decimal and a strip of
# no-data cells, written as an Arc/Info grid (about 70 MB).
awk 'BEGIN {
  n = 3000;
  print "ncols " n; print "nrows " n; print "xllcorner 568331"; print "yllcorner 5029449";
  print "cellsize 30"; print "NODATA_value -9999";
  for (r = 0; r < n; r++) {
    line = "";
    for (c = 0; c < n; c++) {
      if (c < 5) v = -9999;
      else v = sprintf("%.1f", 250 + 0.21 * r + 0.13 * c + 40 * sin(r / 97.0) * cos(c / 131.0));
      line = line (c ? " " : "") v;
    }
    print line;
  }
}' > grid.asc
echo "input: 3000 x 3000 Arc/Info grid, $(du -m grid.asc | cut -f1) MB"

# Best wall-clock seconds of REPEAT runs of a command.
best() {
  b=""
  i=0
  while [ $i -lt "$REPEAT" ]; do
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s.%N)
    b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    i=$((i + 1))
  done
  echo "$b"
}

report() {  # name, gridconv seconds, gdal seconds
  awk -v n="$1" -v g="$2" -v t="$3" \
    'BEGIN { printf "%-12s gridconv %6.3f s   gdal_translate %6.3f s   ratio %.2f\n", n, g, t, g / t }'
}

g=$(best "$GC" -infile grid.asc -intype arc -outfile out.asc -outtype arc)
t=$(best gdal_translate -q -of AAIGrid grid.asc gdal.asc)
report "ARC to ARC" "$g" "$t"

g=$(best "$GC" -infile grid.asc -intype arc -outfile out.tif -outtype tiff)
t=$(best gdal_translate -q -of GTiff grid.asc gdal.tif)
report "ARC to TIFF" "$g" "$t"
