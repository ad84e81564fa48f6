#!/bin/sh
# Runs the suite's programs on the bundled examples, in a scratch directory:
#   small-basin    a synthetic TOPAZ application (DEM, rasters, tables)
#   small-network  the korvel network database of its channels
# Usage: sh examples/demo.sh [build-dir]   (make demo builds into build/)
# Ends with exit status 1 when a program fails or writes what it should not.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac

GRIDCONV=$BUILD/rastertools/gridconv/gridconv
REACHMAP=$BUILD/rastertools/reachmap/reachmap
BASINPREP=$BUILD/basinprep/basinprep
KORVEL=$BUILD/model/korvel
for prog in "$GRIDCONV" "$REACHMAP" "$BASINPREP" "$KORVEL"; do
  [ -x "$prog" ] || { echo "demo: $prog not found; build first (make build)" >&2; exit 1; }
done

RUN=$BUILD/demo-run
rm -rf "$RUN"
mkdir -p "$RUN"
cp -R "$ROOT/examples/small-basin" "$ROOT/examples/small-network" "$RUN/"
OUT=$RUN/.console

fail() {
  echo "demo: $*" >&2
  exit 1
}

step() {
  printf '\n[%s] %s\n' "$1" "$2"
}

# Shows the command, runs it with its console captured in $OUT, shows the
# console indented (blank lines dropped) and leaves the exit status in $status.
run() {
  prog=$1
  shift
  printf '    $ %s %s\n' "$(basename "$prog")" "$*"
  set +e
  "$prog" "$@" >"$OUT" 2>&1
  status=$?
  set -e
  sed -e '/^[[:space:]]*$/d' -e 's/^/      /' "$OUT"
}

must_succeed() {
  [ "$status" -eq 0 ] || fail "$1 failed with exit status $status"
}

has_gdal() {
  command -v "$1" >/dev/null 2>&1
}

echo "korvel suite demo"
echo "  small-basin: a synthetic TOPAZ application, 30 x 24 cells of 30 m; three"
echo "  headwater channels meet at two junctions and leave at one outlet"
echo "  scratch directory: $RUN"

cd "$RUN/small-basin"

step 1 "gridconv: the DEM (Arc/Info ASCII grid) to a grey TIFF image with world file"
run "$GRIDCONV" -infile dem.asc -intype arc -outfile dem -outtype tiff
must_succeed gridconv
cmp -s rast_hdr.txt HEADER.TXT ||
  fail "gridconv's DEM header rast_hdr.txt differs from the example's HEADER.TXT"
echo "    wrote dem.tif, dem.tfw and the DEM header file rast_hdr.txt,"
echo "    the same as the HEADER.TXT that basinprep and reachmap read"
if has_gdal gdalinfo; then
  echo "    gdalinfo dem.tif:"
  gdalinfo dem.tif | grep -E '^(Size is|Origin|Pixel Size)|^Band 1' | sed 's/^ */      /'
fi

step 2 "gridconv: TOPAZ's relief raster (metres x 100000) to an ASCII grid in metres"
run "$GRIDCONV" -infile RELIEF.OUT -intype tpzrst -inheader HEADER.TXT -tpzunits \
  -outfile relief.asc -outtype arc
must_succeed gridconv
echo "    relief.asc: $(awk 'NR == 1 { c = $2 } NR == 2 { r = $2 }
  NR > 6 { if (NR == 7 || $1 < lo) lo = $1; if (NR == 7 || $1 > hi) hi = $1 }
  END { printf "%d x %d cells, elevations %d to %d m", c, r, lo, hi }' relief.asc)"
echo "    check: the DEM written back as an ASCII grid of whole metres"
run "$GRIDCONV" -infile dem.asc -intype arc -outfile dem_m.asc -outtype arc
must_succeed gridconv
cmp -s relief.asc dem_m.asc || fail "relief.asc and dem_m.asc differ"
echo "    relief.asc and dem_m.asc are identical: TOPAZ's relief is the DEM"

step 3 "reachmap: the channel cells of NETFUL.OUT as a polygon shapefile"
run "$REACHMAP" -name smallbasin
must_succeed reachmap
grep -q '^+++ Channel Network raster file successfully converted' "$OUT" ||
  fail "reachmap did not end with its success line"
echo "    wrote smallbasin_netful.shp, .shx and .dbf (ac_id, ac_row, ac_col per cell)"
if has_gdal ogrinfo; then
  echo "    ogrinfo smallbasin_netful.shp:"
  ogrinfo -so -al smallbasin_netful.shp | grep -E '^(Geometry|Feature Count|Extent)' |
    sed 's/^/      /'
fi

step 4 "basinprep: the TOPAZ files to korvel's network database"
run "$BASINPREP" -name smallbasin
must_succeed basinprep
if grep -qiE 'error|warning|^basinprep: \[' "$OUT"; then
  fail "basinprep reported a problem with the example"
elif grep -q '^+++ Channel Network and Watershed data successfully converted' "$OUT"; then
  echo "    wrote the network database: $(ls ./*.dbf | sed 's|^\./||' | tr '\n' ' ')"
elif [ "$(sed -e '/^[[:space:]]*$/d' "$OUT" | tail -n 1)" = "--- Creating KORVEL database" ]; then
  echo "    basinprep read and checked every TOPAZ file and the DEM header without"
  echo "    a message. Its database builders are not built yet: it stops here and"
  echo "    writes no tables."
else
  fail "basinprep stopped at an unexpected place"
fi

step 5 "korvel: the network database of small-network (10 nodes, 5 links)"
cd "$RUN/small-network"
run "$KORVEL" smallbasin.prj
if [ -s kvl_err2.txt ]; then
  echo "    kvl_err2.txt (korvel's standard error):"
  sed 's/^/      /' kvl_err2.txt
fi
must_succeed korvel
[ ! -f kvl_err.txt ] || fail "korvel stopped with an error (kvl_err.txt)"
if [ -f BASEFLOW.TXT ]; then
  echo "    korvel read the network and wrote its baseflow report BASEFLOW.TXT"
  echo "    (per channel: node, type, downstream node, discharge in m3/s):"
  sed 's/^/      /' BASEFLOW.TXT
else
  echo "    korvel read the project file and the nine network tables without a"
  echo "    message and ended normally, without results: the steps of its run that"
  echo "    write them are not built into it yet."
fi
[ ! -f kvl_ok.txt ] || echo "    the run completed: kvl_ok.txt"

rm -f "$OUT"
# What each example directory holds now that the example did not bring.
new_files() {
  (cd "$ROOT/examples/$1" && ls) >"$OUT"
  (cd "$RUN/$1" && ls | grep -vxF -f "$OUT" | tr '\n' ' ' | sed 's/ $//')
  rm -f "$OUT"
}
echo
echo "Outputs:"
echo "  $RUN/small-basin:"
echo "    $(new_files small-basin)"
echo "  $RUN/small-network:"
echo "    $(new_files small-network)"
