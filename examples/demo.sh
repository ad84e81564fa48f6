#!/bin/sh
# Runs the suite's programs on the bundled example small-basin, a synthetic
# TOPAZ application with the korvel inputs written for it, in a scratch
# directory: gridconv, reachmap, basinprep, then korvel on the network
# database that basinprep wrote (the storm flow, then the flow with sediment
# and banks), and a summary of the results.
# Usage: sh examples/demo.sh [build-dir [scratch-dir]]
#        (make demo builds into build/; the scratch directory defaults to
#        <build-dir>/demo-run and is emptied first)
# Needs the programs of the build, awk and GDAL's ogrinfo (gdal-bin, which
# make deps installs). Ends with exit status 1 when a program fails or writes
# what it should not.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
RUN=${2:-$BUILD/demo-run}
case $RUN in /*) ;; *) RUN=$(pwd)/$RUN ;; esac

GRIDCONV=$BUILD/rastertools/gridconv/gridconv
REACHMAP=$BUILD/rastertools/reachmap/reachmap
BASINPREP=$BUILD/basinprep/basinprep
KORVEL=$BUILD/model/korvel
for prog in "$GRIDCONV" "$REACHMAP" "$BASINPREP" "$KORVEL"; do
  [ -x "$prog" ] || { echo "demo: $prog not found; build first (make build)" >&2; exit 1; }
done
command -v ogrinfo >/dev/null 2>&1 ||
  { echo "demo: ogrinfo not found; install gdal-bin (make deps)" >&2; exit 1; }

rm -rf "$RUN"
mkdir -p "$RUN"
cp -R "$ROOT/examples/small-basin" "$RUN/"
BASIN=$RUN/small-basin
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

# Runs korvel on a project file and shows its console with the progress
# lines of each event cut down to the last one. A normal end is exit status
# 0, a fresh kvl_ok.txt and no kvl_err.txt.
run_korvel() {
  prj=$1
  rm -f kvl_ok.txt kvl_err.txt
  printf '    $ korvel %s\n' "$prj"
  set +e
  "$KORVEL" "$prj" >"$OUT" 2>&1
  status=$?
  set -e
  awk '/^[[:space:]]*$/ { next }
       /^  Time step = / { last = $0; skipped++; next }
       { if (last != "") { if (skipped > 1) print "  ..."; print last; last = ""; skipped = 0 }
         print }
       END { if (last != "") print last }' "$OUT" | sed -e 's/[[:space:]]*$//' -e 's/^/      /'
  if [ -s kvl_err2.txt ]; then
    echo "    kvl_err2.txt (korvel's standard error):"
    sed 's/^/      /' kvl_err2.txt
  fi
  must_succeed "korvel $prj"
  [ ! -f kvl_err.txt ] || fail "korvel $prj stopped with an error (kvl_err.txt)"
  [ -f kvl_ok.txt ] || fail "korvel $prj ended without its success marker kvl_ok.txt"
}

# The column of a heading in the first line of a file that begins with "#"
# (result files, tab-separated) or that holds it (basinprep's text dumps).
column() {
  awk -v name="$2" '
    /^#/ || $0 ~ ("(^| )" name "( |$)") {
      n = split($0, h, /[ \t]+/); k = 0
      for (i = 1; i <= n; i++) if (h[i] != "" && h[i] != "#") { k++; if (h[i] == name) { print k; exit } }
    }' "$1"
}

# Nodes of a type in basinprep's node dump (0 sources, 2 junctions, 9 outlet).
nodes_of_type() {
  no=$(column Kvl_ND.txt ND_FRMNO)
  ty=$(column Kvl_ND.txt ND_TYPE)
  awk -v no="$no" -v ty="$ty" -v want="$1" \
    '$1 ~ /^[0-9]+$/ && $ty == want { printf "%s%s", sep, $no; sep = " " }' Kvl_ND.txt
}

# Volume through a node over storm event 1: the discharge of each step times
# the step's length (the time series must hold every step of the event).
event_volume() {
  q=$(column "$1" Discharge)
  awk -F'\t' -v q="$q" '
    /^#/ || $1 != 1 { next }
    { if ($2 != ++n) gap = 1; v += ($3 - t) * $q; t = $3 }
    END { if (gap || n == 0) exit 1; printf "%.6f\n", v }' "$1" ||
    fail "$1 does not hold every step of storm event 1"
}

# Water stored in the channels at the state of a snapshot file: over every
# reach, its length times the mean flow area of its two nodes.
storage() {
  a=$(column "$1" Flow_Area)
  awk -v a="$a" -v us="$(column Kvl_RC.txt RC_NDUSID)" -v ds="$(column Kvl_RC.txt RC_NDDSID)" \
    -v len="$(column Kvl_RC.txt RC_LENGTH)" '
    FNR == NR { if (!/^#/) area[$1] = $a; next }
    $1 ~ /^[0-9]+$/ { s += $len * (area[$us] + area[$ds]) / 2 }
    END { printf "%.6f\n", s }' "$1" Kvl_RC.txt
}

# Half of every reach's length belongs to each of its nodes: the channel a
# node stands for, by node, as "node length" lines.
node_lengths() {
  awk -v us="$(column Kvl_RC.txt RC_NDUSID)" -v ds="$(column Kvl_RC.txt RC_NDDSID)" \
    -v len="$(column Kvl_RC.txt RC_LENGTH)" '
    $1 ~ /^[0-9]+$/ { L[$us] += $len / 2; L[$ds] += $len / 2 }
    END { for (n in L) print n, L[n] }' Kvl_RC.txt
}

# Solid volume the beds and banks gained over the storm, from a snapshot
# at its end: each node's accumulated change of the material under its
# section (Bed_Acc_Area_Change), over the channel the node stands for, less
# the pores.
bed_change() {
  node_lengths | awk -v c="$(column "$1" Bed_Acc_Area_Change)" -v p="$POROSITY" '
    FNR == NR { L[$1] = $2; next }
    !/^#/ { v += (1 - p) * L[$1] * $c }
    END { printf "%.6f\n", v }' - "$1"
}

# Solid volume the flow holds at a snapshot, as the transport equation
# stores it (each node's Sed_Held), or that lies at the bank toes
# (Toe_Store), over the channel each node stands for: column $2 of $1.
per_metre_total() {
  node_lengths | awk -v h="$(column "$1" "$2")" '
    FNR == NR { L[$1] = $2; next }
    !/^#/ { v += L[$1] * $h }
    END { printf "%.6f\n", v }' - "$1"
}

echo "korvel suite demo"
echo "  small-basin: a synthetic TOPAZ application, 30 x 24 cells of 30 m; three"
echo "  headwater channels meet at two junctions and leave at one outlet"
echo "  scratch directory: $RUN"

cd "$BASIN"

step 1 "gridconv: the DEM (Arc/Info ASCII grid) to a grey TIFF image with world file"
run "$GRIDCONV" -infile dem.asc -intype arc -outfile dem -outtype tiff
must_succeed gridconv
cmp -s rast_hdr.txt HEADER.TXT ||
  fail "gridconv's DEM header rast_hdr.txt differs from the example's HEADER.TXT"
echo "    wrote dem.tif, dem.tfw and the DEM header file rast_hdr.txt,"
echo "    the same as the HEADER.TXT that basinprep and reachmap read"
echo "    gdalinfo dem.tif:"
gdalinfo dem.tif | grep -E '^(Size is|Origin|Pixel Size)|^Band 1' | sed 's/^ */      /'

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
echo "    ogrinfo smallbasin_netful.shp:"
ogrinfo -so -al smallbasin_netful.shp | grep -E '^(Geometry|Feature Count|Extent)' |
  sed 's/^/      /'

step 4 "basinprep: the TOPAZ files to korvel's network database"
run "$BASINPREP" -name smallbasin
must_succeed basinprep
grep -q '^+++ Channel Network and Watershed data successfully converted' "$OUT" ||
  fail "basinprep did not end with its success line"
if grep -qiE 'error|warning|^basinprep: \[' "$OUT"; then
  fail "basinprep reported a problem with the example"
fi
echo "    wrote the tables smallbasin_nodes, _reach, _link, _chann, _subwt, _incar,"
echo "    _tpzsub and _raster (.dbf), the shapefiles smallbasin_nodes, _reach and"
echo "    _raster (.shp, .shx), index files and the text dumps Kvl_*.txt:"
echo "    $(nodes_of_type 0 | wc -w) sources, $(nodes_of_type 2 | wc -w) junctions," \
  "$(awk '$1 ~ /^[0-9]+$/' Kvl_ND.txt | wc -l) nodes, $(awk '$1 ~ /^[0-9]+$/' Kvl_LK.txt | wc -l) links"

step 5 "the node table: each node names its cross section and sediment records"
echo "    basinprep leaves nd_csid at -1 (no section) and writes no sediment fields."
echo "    The example's section tables smallbasin_xsect.dbf (CS) and smallbasin_xspts.dbf"
echo "    (CP) hold an eight-point section for each node under the node's identifier;"
echo "    every node takes record 1 of the bed (SB) and bank (SK) material tables."
echo "    GDAL completes the table:"
# Runs one SQL statement of GDAL's SQLite dialect (UPDATE) or of its own
# (ALTER TABLE) on the node table.
complete_nodes() {
  dialect=$1
  sql=$2
  opts=${dialect:+-dialect $dialect }
  printf '    $ ogrinfo -q smallbasin_nodes.dbf %s-sql "%s"\n' "$opts" "$sql"
  # shellcheck disable=SC2086  # $opts holds two words or none
  ogrinfo -q smallbasin_nodes.dbf $opts -sql "$sql" >"$OUT" 2>&1 ||
    { sed 's/^/      /' "$OUT"; fail "ogrinfo could not update smallbasin_nodes.dbf"; }
}
complete_nodes SQLite "UPDATE smallbasin_nodes SET nd_csid = nd_id"
for field in nd_sbid nd_sbx nd_skid nd_skx; do
  complete_nodes "" "ALTER TABLE smallbasin_nodes ADD COLUMN $field integer"
done
complete_nodes SQLite \
  "UPDATE smallbasin_nodes SET nd_sbid = 1, nd_sbx = -1, nd_skid = 1, nd_skx = -1"
[ "$(ogrinfo -q smallbasin_nodes.dbf -sql "SELECT COUNT(*) AS n FROM smallbasin_nodes
  WHERE nd_csid <> nd_id OR nd_sbid <> 1 OR nd_skid <> 1" |
  sed -n 's/^ *n (Integer) = //p')" = 0 ] || fail "the node table was not completed"

step 6 "korvel: storm flow through the network (smallbasin_flow.prj)"
echo "    initial-condition pass on baseflow, then the storm of smallbasin_storm.txt:"
echo "    hydrographs at the three sources, diffusion wave, steps of 10 s; results"
echo "    for the nodes of smallbasin_charts.txt"
run_korvel smallbasin_flow.prj

OUTLET=$(nodes_of_type 9)
SOURCES=$(nodes_of_type 0)
JUNCTIONS=$(nodes_of_type 2)
[ -n "$OUTLET" ] && [ -n "$SOURCES" ] || fail "no outlet or no sources in Kvl_ND.txt"

step 7 "korvel: the storm again, with sediment and banks (smallbasin_sed.prj)"
echo "    the storm's upland sediment enters at the sources; the bed (six size classes"
echo "    from silt to coarse gravel) and the banks exchange material with the flow;"
echo "    results for the nodes of smallbasin_sedcharts.txt"
run_korvel smallbasin_sed.prj

# The summary, from the result files of the two runs.
FLOW=smallbasin_flow
SED=smallbasin_sed
for f in $(for n in $OUTLET $SOURCES; do echo "${FLOW}_ts-$n.txt"; done) "${SED}_ts-$OUTLET.txt"; do
  [ -f "$f" ] || fail "korvel wrote no time series $f"
done
LAST=$(awk -F'\t' '$1 == 1 { s = $2 } END { print s }' "${FLOW}_ts-$OUTLET.txt")
SNP0=${FLOW}_snp-s0-t0.txt
SNP1=${FLOW}_snp-s1-t$LAST.txt
[ -f "$SNP0" ] && [ -f "$SNP1" ] || fail "korvel wrote no snapshot $SNP0 or $SNP1"
DT=$(awk -F'\t' '$1 == 1 && $2 == 1 { print $3 + 0; exit }' "${FLOW}_ts-$OUTLET.txt")

# The largest discharge of storm event 1 in a time series and when it came,
# on two lines.
peak() {
  awk -F'\t' -v q="$(column "$1" Discharge)" '
    $1 == 1 && (n++ == 0 || $q > max) { max = $q; t = $3; d = $5; h = $6 }
    END {
      s = int(h * 3600 + 0.5)
      printf "%.3f m3/s\n", max
      printf "at %d min %02d s after the storm start (%s-%s-%s %02d:%02d:%02d)",
        int(t / 60), t % 60, substr(d, 1, 4), substr(d, 5, 2), substr(d, 7, 2),
        int(s / 3600), int(s / 60) % 60, s % 60
    }' "$1"
}

# The value of a column at the last step of storm event 1.
at_event_end() {
  awk -F'\t' -v c="$(column "$1" "$2")" '$1 == 1 { v = $c } END { print v }' "$1"
}

FLOW_PEAK=$(peak "${FLOW}_ts-$OUTLET.txt")
VIN=0
for n in $SOURCES; do
  V=$(event_volume "${FLOW}_ts-$n.txt")
  VIN=$(awk -v a="$VIN" -v b="$V" 'BEGIN { printf "%.6f", a + b }')
done
VOUT=$(event_volume "${FLOW}_ts-$OUTLET.txt")
S0=$(storage "$SNP0")
S1=$(storage "$SNP1")
SED_PEAK=$(peak "${SED}_ts-$OUTLET.txt")
YIELD=$(at_event_end "${SED}_ts-$OUTLET.txt" Sed_Yld_Hydr)
UPLAND=$(at_event_end "${SED}_ts-$OUTLET.txt" Upland_Sed_Yld_Hydr)
BANK=$(at_event_end "${SED}_ts-$OUTLET.txt" Bank_Sed_Yld_Hydr)
SED_SNP=${SED}_snp-s1-t$LAST.txt
[ -f "$SED_SNP" ] || fail "korvel wrote no snapshot $SED_SNP"
POROSITY=$(sed -n 's/^KVL_SED_BED_POROSITY\$//p' "$SED.prj")
grep -q '^KVL_SED_METH_POROSITY\$1$' "$SED.prj" && [ -n "$POROSITY" ] ||
  fail "$SED.prj does not give one bed porosity for every node"
SED_BED=$(bed_change "$SED_SNP")
SED_HELD=$(per_metre_total "$SED_SNP" Sed_Held)
SED_TOES=$(per_metre_total "$SED_SNP" Toe_Store)

cd "$RUN"
echo
echo "Summary: one storm event of $LAST steps of $DT s"
echo "  Storm flow (small-basin/smallbasin_flow.prj):"
echo "    outlet (node $OUTLET) peak discharge $(echo "$FLOW_PEAK" | sed -n 1p)"
echo "      $(echo "$FLOW_PEAK" | sed -n 2p)"
awk -v vin="$VIN" -v vout="$VOUT" -v s0="$S0" -v s1="$S1" -v src="$SOURCES" 'BEGIN {
  gsub(/ /, ", ", src)
  err = vin - vout - (s1 - s0)
  print "    volume balance of the storm event:"
  printf "      %-42s %10.1f m3\n", "inflow at the sources (nodes " src ")", vin
  printf "      %-42s %10.1f m3\n", "outflow at the outlet", vout
  printf "      %-42s %+10.1f m3\n", "storage change in the channels", s1 - s0
  printf "      %-42s %10.1f m3 (%.3f %% of the inflow)\n",
    "balance: inflow - outflow - storage change", err, 100 * err / vin
}'
echo "  Flow with sediment and banks (small-basin/smallbasin_sed.prj):"
echo "    outlet (node $OUTLET) peak discharge $(echo "$SED_PEAK" | sed -n 1p)"
echo "      $(echo "$SED_PEAK" | sed -n 2p)"
awk -v y="$YIELD" -v u="$UPLAND" -v b="$BANK" -v bed="$SED_BED" -v held="$SED_HELD" \
    -v toes="$SED_TOES" 'BEGIN {
  err = u - y - bed - toes - held
  print "    sediment budget of the storm (solid volume):"
  printf "      %-42s %10.2f m3\n", "in from the uplands (the storm file)", u
  printf "      %-42s %10.2f m3 (%.1f t)\n", "out at the outlet", y, 2.65 * y
  printf "      %-42s %+10.2f m3\n", "beds and banks, from the sections", bed
  printf "      %-42s %10.2f m3\n", "at the bank toes at the end", toes
  printf "      %-42s %10.2f m3\n", "held in the flow at the end", held
  printf "      %-42s %10.2f m3\n", "(of it given to the flow by the banks)", b
  ref = u + b > y ? u + b : y
  printf "      %-42s %10.2f m3 (%.2f %% of what entered)\n",
    "balance: in - out - beds, banks, toes, flow", err, 100 * err / ref
}'
# A list of file names on one line, separated by commas.
names() {
  printf '%s\n' "$@" | paste -sd, - | sed 's/,/, /g'
}
node_files() {  # prefix, nodes
  p=$1
  shift
  names $(for n in "$@"; do echo "${p}_ts-$n.txt"; done)
}
echo "  Files to open, in $BASIN:"
echo "    storm flow (tab-separated text):"
echo "      hydrographs at the outlet and the junctions:"
echo "        $(node_files "$FLOW" $OUTLET $JUNCTIONS)"
echo "      long profile of the main stem: $(cd "$BASIN" && names ${FLOW}_prf-*.txt)"
echo "      cross sections: $(cd "$BASIN" && names ${FLOW}_cs-*.txt)"
echo "      snapshots of every node: ${FLOW}_snp-s<event>-t<step>.txt"
echo "        (event 0: the initial state)"
echo "    flow with sediment and banks (tab-separated text):"
echo "      sediment at the outlet and the junctions:"
echo "        $(node_files "$SED" $OUTLET $JUNCTIONS)"
echo "      size classes at the outlet: $(cd "$BASIN" && names ${SED}_sz-*.txt)"
echo "      bed profile of the main stem: $(cd "$BASIN" && names ${SED}_prf-*.txt)"
echo "      sections after bed and bank change: $(cd "$BASIN" && names ${SED}_cs-*.txt)"
echo "    shapefiles for a GIS: smallbasin_nodes.shp, smallbasin_reach.shp,"
echo "      smallbasin_raster.shp, smallbasin_netful.shp; the DEM image dem.tif (dem.tfw)"
rm -f "$OUT"
