#!/bin/sh
# Byte-identity check of basinprep, reachmap and gridconv: builds the three
# programs (Release) from the working tree and from a reference revision,
# runs both on the same inputs and compares, case by case, every file they
# write, their standard output and standard error and their exit status.
#
#   sh bench/identical_tools.sh [REV]     (default REV: where this branch left main)
#
# Cases:
#   demo            the bundled small-basin: basinprep at minimum orders 1 to
#                   3, reachmap, and the demo's three gridconv conversions
#   real-small,     the two real TOPAZ applications of /work/shared/testdata
#   real-large      (TOPAZ_DATA overrides the folder; skipped when absent):
#                   basinprep at orders 1 to 3 (the small one has no network
#                   at order 3, so the refusal is compared), reachmap, and
#                   gridconv from the TOPAZ rasters and the ASCII grid to
#                   every output type
#   comb            bench/make_topaz.py's comb of 128000 links on 2000 x 2000
#                   cells (as LINKS=128000 sh bench/basinprep.sh): basinprep,
#                   gridconv on its relief, reachmap (which finds no
#                   NETFUL.OUT there)
#   header-*        DEM header files of many shapes (lower-case tags,
#                   comments, a tag given twice, long lines, a byte-order
#                   mark, CR line ends, empty and bad values, a directory)
#                   read by all three programs on the small-basin rasters
#   broken-*        TOPAZ rasters missing or cut short, for the three readers
# The inputs are linked into each case's folder, never copied. Exit status 0
# when everything is identical.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build-identical-tools
REV=${1:-$(git -C "$ROOT" merge-base HEAD main)}
SHA=$(git -C "$ROOT" rev-parse --verify "$REV^{commit}")
DATA=${TOPAZ_DATA:-/work/shared/testdata}
SMALL=$ROOT/examples/small-basin
mkdir -p "$OUT"

# build <source dir> <build dir>
build() {
  { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DKVL_TESTS=OFF &&
    cmake --build "$2" --target basinprep reachmap gridconv -j 3; } >"$2.log" 2>&1 ||
    { tail -n 30 "$2.log"; echo "build of $1 failed"; exit 1; }
}

# The comb application, generated once and shared by both sides.
COMB=$OUT/comb-input
if [ ! -f "$COMB/done" ]; then
  rm -rf "$COMB"
  mkdir -p "$COMB"
  (cd "$COMB" && python3 "$ROOT/bench/make_topaz.py" comb 2000 128000 >/dev/null && touch done)
fi

# The DEM header files of the header cases, written once.
HDRS=$OUT/headers
if [ ! -f "$HDRS/done" ]; then
  rm -rf "$HDRS"
  mkdir -p "$HDRS"
  (
    cd "$HDRS"
    h=$SMALL/HEADER.TXT
    cp "$h" plain
    tr 'A-Z' 'a-z' <"$h" | sed 's/^dem_/dem_/' >lower
    sed -e 's/^DEM_CELL_SIZE\$30.000000/DEM_CELL_SIZE$30.0 ! metres/' \
        -e 's/^DEM_WEST\$\(.*\)/DEM_WEST$\1# west edge/' "$h" >comments
    sed 's/^DEM_INDET_ELEV/DEM_NODATA_VAL/' "$h" >nodata_val
    { cat "$h"; echo 'DEM_NUM_COLS$25'; } >twice
    { echo 'AB$3'; echo 'no dollar here'; echo '$5'; cat "$h"; } >unrecognised
    sed 's/^DEM_EAST\$.*/DEM_EAST$/' "$h" >empty_value
    sed 's/^DEM_EAST\$.*/DEM_EAST$   /' "$h" >blank_value
    sed 's/^DEM_NUM_ROWS\$30/DEM_NUM_ROWS$30x/' "$h" >bad_rows
    sed 's/^DEM_CELL_SIZE\$.*/DEM_CELL_SIZE$30,5/' "$h" >bad_cell
    sed 's/^DEM_NORTH\$.*/DEM_NORTH$1e39/' "$h" >overflow
    sed 's/^DEM_MIN_ELEV\$.*/DEM_MIN_ELEV$-7.9/' "$h" >fraction
    sed '/^DEM_EAST/d' "$h" >no_east
    sed '/^DEM_NUM_ROWS/d' "$h" >no_rows
    sed 's/^DEM_NUM_ROWS\$30/DEM_NUM_ROWS$0/' "$h" >zero_rows
    sed 's/^DEM_CELL_SIZE\$.*/DEM_CELL_SIZE$-30/' "$h" >negative_cell
    sed 's/^DEM_NUM_ROWS/ DEM_NUM_ROWS/' "$h" >blank_before
    { printf '!%0300d\n' 0; printf 'X%0299d\n' 0; cat "$h"; } >long_lines
    { printf 'DEM_NUM_ROWS$30%0280d\n' 0; sed '/^DEM_NUM_ROWS/d' "$h"; } >long_value
    { printf '\357\273\277'; cat "$h"; } >bom
    sed 's/$/\r/' "$h" >crlf
    sed 's/^DEM_NUM_ROWS\$30/DEM_NUM_ROWS$3.0E1/' "$h" >exponent
    sed 's/^DEM_NUM_COLS\$24/DEM_NUM_COLS$24 25/' "$h" >two_values
    sed 's/^DEM_NUM_ROWS\$30/DEM_NUM_ROWS$99999999999/' "$h" >huge_rows
    { cat "$h"; echo 'DEM_UNKNOWN$1'; } >unknown_tag
    { printf '!%0253d\n' 0; printf '#%0254d\n' 0; printf 'DEM_X$%0250d\n' 0; cat "$h"; } >line_255
    { printf 'DEM_NUM_ROWS$30\000junk\n'; sed '/^DEM_NUM_ROWS/d' "$h"; } >nul_byte
    { printf '\t\n\r\n  \n'; cat "$h"; } >blank_kinds
    sed -e 's/^DEM_NORTH\$.*/DEM_NORTH$ # none/' "$h" >mark_only
    sed -e 's/^DEM_NORTH/DEM_NO#RTH/' "$h" >mark_in_tag
    { cat "$h"; echo 'DEM_NODATA_VAL$-1'; } >nodata_twice
    sed 's/^DEM_INDET_ELEV\$.*/DEM_INDET_ELEV$-9999.5/' "$h" >nodata_fraction
    sed 's/^DEM_CELL_SIZE\$.*/DEM_CELL_SIZE$3.0D1/' "$h" >d_exponent
    sed 's/^DEM_NUM_ROWS\$30/dem_num_rows$30/' "$h" >one_lower
    : >empty
    mkdir directory
    touch done
  )
fi

# one <results dir> <case> <program> <inputs folder or -> <arguments...>:
# runs the program in <results dir>/<case> with the inputs folder's files
# linked in, and keeps its console, standard error and exit status there.
one() {
  dir=$1/$2
  prog=$3
  src=$4
  shift 4
  mkdir -p "$dir"
  if [ "$src" != - ]; then
    for input in "$src"/*; do ln -sf "$input" "$dir/"; done
  fi
  set +e
  (cd "$dir" && "$prog" "$@" >console.txt 2>stderr.txt)
  echo $? >"$dir/status.txt"
  set -e
}

run_cases() {
  b=$1
  res=$2
  BP=$b/basinprep/basinprep
  RM=$b/rastertools/reachmap/reachmap
  GC=$b/rastertools/gridconv/gridconv
  rm -rf "$res"
  mkdir -p "$res"

  for o in 1 2 3; do one "$res" demo-basinprep-o$o "$BP" "$SMALL" -name smallbasin -minord $o; done
  one "$res" demo-reachmap "$RM" "$SMALL" -name smallbasin
  one "$res" demo-gridconv-tiff "$GC" "$SMALL" -infile dem.asc -intype arc -outfile dem -outtype tiff
  one "$res" demo-gridconv-relief "$GC" "$SMALL" -infile RELIEF.OUT -intype tpzrst \
    -inheader HEADER.TXT -tpzunits -outfile relief.asc -outtype arc
  one "$res" demo-gridconv-arc "$GC" "$SMALL" -infile dem.asc -intype arc -outfile dem_m.asc -outtype arc

  for app in real-small real-large; do
    src=$DATA/topaz-$app
    [ -d "$src" ] || { echo "$src not found: $app skipped"; continue; }
    for o in 1 2 3; do one "$res" $app-basinprep-o$o "$BP" "$src" -minord $o; done
    one "$res" $app-reachmap "$RM" "$src" -name $app
    for t in arc raw tiff; do
      one "$res" $app-gridconv-relief-$t "$GC" "$src" -infile RELIEF.OUT -intype tpzrst \
        -inheader HEADER.TXT -tpzunits -outfile out.$t -outtype $t
      one "$res" $app-gridconv-uparea-$t "$GC" "$src" -infile UPAREA.OUT -intype tpzrst \
        -inheader HEADER.TXT -ndvalue -1 -outfile out.$t -outtype $t -outheader hdr.txt
    done
    if [ -f "$src/RELIEF.ARC" ]; then
      for t in arc raw tiff; do
        one "$res" $app-gridconv-arc-$t "$GC" "$src" -infile RELIEF.ARC -intype arc \
          -outfile out.$t -outtype $t -ndcolor black
      done
    fi
  done

  one "$res" comb-basinprep "$BP" "$COMB" -minord 1
  # The comb has no NETFUL.OUT: reachmap's refusal is compared.
  one "$res" comb-reachmap "$RM" "$COMB" -name comb
  one "$res" comb-gridconv-relief "$GC" "$COMB" -infile RELIEF.OUT -intype tpzrst \
    -inheader HEADER.TXT -tpzunits -ndvalue -1 -outfile out.asc -outtype arc

  # The headers: basinprep and reachmap on the small basin's files, gridconv
  # reading a TOPAZ raster and a headerless raster with each.
  awk 'NR > 6' "$SMALL/dem.asc" >"$res/dem.raw"
  for f in "$HDRS"/*; do
    n=$(basename "$f")
    [ "$n" = done ] && continue
    one "$res" header-$n-basinprep "$BP" "$SMALL" -inheader "$f"
    one "$res" header-$n-reachmap "$RM" "$SMALL" -inheader "$f"
    one "$res" header-$n-gridconv-tpz "$GC" "$SMALL" -infile RELIEF.OUT -intype tpzrst \
      -inheader "$f" -outfile out.asc -outtype arc
    one "$res" header-$n-gridconv-raw "$GC" - -infile "$res/dem.raw" -intype raw \
      -inheader "$f" -outfile out.raw -outtype raw -outheader hdr.txt
  done
  rm -f "$res/dem.raw"

  # Rasters missing or cut short.
  mkdir -p "$res/broken-input"
  head -c 1000 "$SMALL/RELIEF.OUT" >"$res/broken-input/SHORT.OUT"
  for case in missing short; do
    f=$([ $case = missing ] && echo NOSUCH.OUT || echo "$res/broken-input/SHORT.OUT")
    one "$res" broken-$case-gridconv "$GC" - -infile "$f" -intype tpzrst \
      -inheader "$SMALL/HEADER.TXT" -outfile out.asc -outtype arc
  done
  for r in RELIEF UPAREA FLOVEC SUBWTA; do
    mkdir -p "$res/broken-$r-basinprep"
    for f in "$SMALL"/*; do ln -sf "$f" "$res/broken-$r-basinprep/"; done
    rm -f "$res/broken-$r-basinprep/$r.OUT"
    head -c 100 "$SMALL/$r.OUT" >"$res/broken-$r-basinprep/$r.OUT"
    one "$res" broken-$r-basinprep "$BP" - -name b
  done
  mkdir -p "$res/broken-netful-reachmap"
  for f in "$SMALL"/*; do ln -sf "$f" "$res/broken-netful-reachmap/"; done
  rm -f "$res/broken-netful-reachmap/NETFUL.OUT"
  head -c 100 "$SMALL/NETFUL.OUT" >"$res/broken-netful-reachmap/NETFUL.OUT"
  one "$res" broken-netful-reachmap "$RM" -
  rm -rf "$res/broken-input"

  # Paths of this side's folders appear in messages: name them alike.
  find "$res" -name console.txt -o -name stderr.txt | while read -r f; do
    sed -i "s|$res|RESULTS|g" "$f"
  done
}

REFDIR=$OUT/ref-$SHA-$(cat "$0" "$ROOT/bench/make_topaz.py" | cksum | cut -d' ' -f1)
if [ ! -f "$REFDIR/done" ]; then
  echo "reference: building $SHA"
  rm -rf "$REFDIR" "$OUT/src-$SHA"
  mkdir -p "$OUT/src-$SHA"
  git -C "$ROOT" archive "$SHA" | tar -x -C "$OUT/src-$SHA"
  build "$OUT/src-$SHA" "$OUT/build-ref-$SHA"
  run_cases "$OUT/build-ref-$SHA" "$REFDIR"
  touch "$REFDIR/done"
fi

echo "working tree: building"
build "$ROOT" "$OUT/build-cur"
run_cases "$OUT/build-cur" "$OUT/cur"
touch "$OUT/cur/done"

# The results folders differ in name only.
if diff -r -q "$REFDIR" "$OUT/cur"; then
  echo "identical: every file of $(find "$REFDIR" -type f | wc -l) in $(ls "$REFDIR" | wc -l) cases matches $SHA"
else
  echo "DIFFERENT from $SHA"
  exit 1
fi
