#!/bin/sh
# Routes a storm through the channel network of a TOPAZ application, as a
# new user would: basinprep builds the network database at a minimum
# Strahler order, every node gets a cross section sized by its upstream
# area, every subwatershed a triangular storm hydrograph (inflow file of
# type 4, sub-type 1), and korvel runs the initial-condition pass and the
# storm event. Then the storm's volume at the outlet is set against the
# volume of the hydrographs. With SEDIMENT set, the storm carries upland
# sediment, the beds and banks take part, and the storm's sediment budget
# is set beside the water balance.
#
# Usage: sh examples/real_terrain.sh topaz-dir [minord [build-dir [run-dir]]]
#        minord 1 to 3 (default 1); build-dir holds the built programs
#        (default build); run-dir is emptied first (default
#        <build-dir>/real-terrain/<topaz-dir name>-o<minord>).
# Settings (environment): STORM_MM runoff depth of the storm in mm (20),
#   PEAK_MIN and BASE_MIN the hydrographs' time to peak and base time in
#   minutes (60, 180), EVENT_MIN the base time of a hydrograph of no flow
#   that sets the event's length (2400: the event runs 2400 min plus two
#   hours, 42 hours, long enough for the storm to leave the large
#   application at minimum order 1; 708 gives 13 hours), DT the time step
#   in s (60), WAVE 1 diffusion or 2 dynamic wave (1).
#   SEDIMENT the transport formula 1 to 5 (unset: no sediment): sediment
#   transport with the bundled example's sediment tables (small-basin:
#   size classes, gradations, bed and bank material for every node);
#   BANKS 1 (the default with SEDIMENT) bank erosion and failure on, 0 off;
#   SED_KGM3 the upland sediment the runoff carries, kg per m3 (3: 60 %
#   silt, 30 % fine sand, 10 % medium sand).
#   BED_METH, SUS_METH, WASH_METH the adaptation methods of the bed load (1
#   to 5), the suspended load (1 to 3) and the washload classes (1 or 2),
#   all 1 by default (KVL_SED_METH_BED_ADAPTLTH, ..._SUS_ADAPTLTH,
#   KVL_SED_METH_WASHLOAD).
#   TS_NODES outlet (the default) a time series at the outlet, all a time
#   series at every node, every step.
#   CS_NODES all: the section of every node at the adjustment period's end
#   and at the event's last step (rt_cs-<node>.txt); with SEDIMENT the
#   beds' and banks' change is then also drawn from the section points
#   themselves and set against the budget (none, the default: no sections).
# Needs the programs of the build, awk and GDAL's ogrinfo and ogr2ogr
# (gdal-bin). Ends with exit status 1 when a program fails, and with
# korvel's status 3, after the balances, when korvel found a storm's water
# balance or sediment budget out beyond its limit.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: sh examples/real_terrain.sh topaz-dir [minord [build-dir [run-dir]]]" >&2; exit 1; }
TOPAZ=$(cd "$1" && pwd)
MINORD=${2:-1}
BUILD=${3:-build}
case $BUILD in /*) ;; *) BUILD=$(pwd)/$BUILD ;; esac
RUN=${4:-$BUILD/real-terrain/$(basename "$TOPAZ")-o$MINORD}
case $RUN in /*) ;; *) RUN=$(pwd)/$RUN ;; esac
STORM_MM=${STORM_MM:-20}
PEAK_MIN=${PEAK_MIN:-60}
BASE_MIN=${BASE_MIN:-180}
EVENT_MIN=${EVENT_MIN:-2400}
DT=${DT:-60}
WAVE=${WAVE:-1}
SEDIMENT=${SEDIMENT:-}
BANKS=${BANKS:-1}
SED_KGM3=${SED_KGM3:-3}
BED_METH=${BED_METH:-1}
SUS_METH=${SUS_METH:-1}
WASH_METH=${WASH_METH:-1}
case $BED_METH$SUS_METH$WASH_METH in
  [1-5][1-3][12]) ;;
  *) echo "real_terrain: BED_METH must be 1 to 5, SUS_METH 1 to 3, WASH_METH 1 or 2" >&2; exit 1 ;;
esac
TS_NODES=${TS_NODES:-outlet}
case $TS_NODES in
  outlet | all) ;;
  *) echo "real_terrain: TS_NODES must be outlet or all" >&2; exit 1 ;;
esac
CS_NODES=${CS_NODES:-none}
case $CS_NODES in
  none | all) ;;
  *) echo "real_terrain: CS_NODES must be none or all" >&2; exit 1 ;;
esac
case $SEDIMENT in
  '' | [1-5]) ;;
  *) echo "real_terrain: SEDIMENT must be a transport formula 1 to 5" >&2; exit 1 ;;
esac
case $BANKS in
  0 | 1) ;;
  *) echo "real_terrain: BANKS must be 0 or 1" >&2; exit 1 ;;
esac
awk -v c="$SED_KGM3" 'BEGIN { exit !(c ~ /^[0-9]*\.?[0-9]+$/) }' ||
  { echo "real_terrain: SED_KGM3 must be a number of kg per m3, 0 or more" >&2; exit 1; }

BASINPREP=$BUILD/basinprep/basinprep
KORVEL=$BUILD/model/korvel
for prog in "$BASINPREP" "$KORVEL"; do
  [ -x "$prog" ] || { echo "real_terrain: $prog not found; build first (make build)" >&2; exit 1; }
done
for tool in ogrinfo ogr2ogr awk; do
  command -v $tool >/dev/null 2>&1 || { echo "real_terrain: $tool not found (gdal-bin)" >&2; exit 1; }
done

fail() {
  echo "real_terrain: $*" >&2
  exit 1
}

RESULT=0
rm -rf "$RUN"
mkdir -p "$RUN"
for f in NETW.TAB SBCT.TAB RELIEF.OUT UPAREA.OUT FLOVEC.OUT SUBWTA.OUT HEADER.TXT; do
  [ -f "$TOPAZ/$f" ] || fail "$TOPAZ/$f not found"
  cp "$TOPAZ/$f" "$RUN/"
done
SEDTABLES="smallbasin_sedsize.dbf smallbasin_sedgrad.dbf smallbasin_sedbed.dbf smallbasin_sedbank.dbf"
if [ -n "$SEDIMENT" ]; then
  for f in $SEDTABLES; do cp "$ROOT/examples/small-basin/$f" "$RUN/"; done
fi
cd "$RUN"

# The column of a heading in basinprep's text dumps.
column() {
  awk -v name="$2" '$0 ~ ("(^| )" name "( |$)") {
      n = split($0, h, / +/); k = 0
      for (i = 1; i <= n; i++) if (h[i] != "") { k++; if (h[i] == name) { print k; exit } }
    }' "$1"
}

echo "[1] basinprep -minord $MINORD -name rt"
"$BASINPREP" -minord "$MINORD" -name rt >basinprep.txt 2>&1 || { cat basinprep.txt; fail "basinprep failed"; }
grep -q '^+++ Channel Network and Watershed data successfully converted' basinprep.txt ||
  { cat basinprep.txt; fail "basinprep did not end with its success line"; }
grep -i 'error' basinprep.txt | sed 's/^/    /' || true
NNODE=$(awk '$1 ~ /^[0-9]+$/' Kvl_ND.txt | wc -l)
NSW=$(awk '$1 ~ /^[0-9]+$/' Kvl_SW.txt | wc -l)
echo "    $NNODE nodes, $(awk '$1 ~ /^[0-9]+$/' Kvl_LK.txt | wc -l) links, $NSW subwatersheds"

# 2. A section for every node, under the node's identifier: a trapezoid
#    channel (banks 1.5 horizontal to 1 vertical) in a floodplain 50 m wide
#    on each side rising 5 m, the bed at the elevation of the node's cell.
#    Bed width 2.5 A^0.4 m (at least 1 m) and bank height 0.4 + 0.25 A^0.3 m
#    with A the cell's upstream area in km2. Manning n 0.04 in the channel,
#    0.06 on the floodplain.
echo "[2] a cross section for every node (rt_xsect.dbf, rt_xspts.dbf)"
awk -v rid="$(column Kvl_RS.txt ID)" -v rz="$(column Kvl_RS.txt RS_Z)" \
    -v ra="$(column Kvl_RS.txt RS_ACCA)" -v nid="$(column Kvl_ND.txt ID)" \
    -v nrs="$(column Kvl_ND.txt ND_RSID)" '
  FNR == NR { if ($1 ~ /^[0-9]+$/) { z[$rid] = $rz; a[$rid] = $ra }; next }
  FNR == 1 {
    print "cs_id,cs_npts,cs_lbank,cs_ltoe,cs_rtoe,cs_rbank" > "rt_xsect.csv"
    print "cp_id,cp_csid,cp_ptno,cp_w,cp_z,cp_n,cp_flag" > "rt_xspts.csv"
  }
  $1 ~ /^[0-9]+$/ {
    id = $nid; r = $nrs; km2 = a[r] / 1e6; b = z[r]
    w = 2.5 * exp(0.4 * log(km2)); if (w < 1) w = 1
    d = 0.4 + 0.25 * exp(0.3 * log(km2))
    print id ",6,2,3,4,5" > "rt_xsect.csv"
    x[1] = 0; x[2] = 50; x[3] = 50 + 1.5 * d; x[4] = x[3] + w; x[5] = x[4] + 1.5 * d; x[6] = x[5] + 50
    y[1] = b + d + 5; y[2] = b + d; y[3] = b; y[4] = b; y[5] = b + d; y[6] = b + d + 5
    for (p = 1; p <= 6; p++)
      printf "%d,%d,%d,%.3f,%.3f,%.3f,1\n", ++np, id, p, x[p], y[p],
        (p == 1 || p >= 5) ? 0.06 : 0.04 > "rt_xspts.csv"
  }' Kvl_RS.txt Kvl_ND.txt
echo "Integer,Integer,Integer,Integer,Integer,Integer" >rt_xsect.csvt
echo "Integer,Integer,Integer,Real(15.3),Real(15.3),Real(15.3),Integer" >rt_xspts.csvt
ogr2ogr -f "ESRI Shapefile" rt_xsect.dbf rt_xsect.csv >ogr.txt 2>&1 &&
  ogr2ogr -f "ESRI Shapefile" rt_xspts.dbf rt_xspts.csv >>ogr.txt 2>&1 &&
  ogrinfo -q rt_nodes.dbf -dialect SQLite -sql "UPDATE rt_nodes SET nd_csid = nd_id" >>ogr.txt 2>&1 ||
  { cat ogr.txt; fail "GDAL could not write the sections"; }
# With sediment every node takes record 1 of the example's bed (SB) and
# bank (SK) material tables, in four fields appended to the node table.
if [ -n "$SEDIMENT" ]; then
  for field in nd_sbid nd_sbx nd_skid nd_skx; do
    ogrinfo -q rt_nodes.dbf -sql "ALTER TABLE rt_nodes ADD COLUMN $field integer" >>ogr.txt 2>&1 ||
      { cat ogr.txt; fail "GDAL could not add $field to the node table"; }
  done
  ogrinfo -q rt_nodes.dbf -dialect SQLite \
    -sql "UPDATE rt_nodes SET nd_sbid = 1, nd_sbx = -1, nd_skid = 1, nd_skx = -1" >>ogr.txt 2>&1 ||
    { cat ogr.txt; fail "GDAL could not name the sediment records in the node table"; }
fi

# 3. The storm: on every subwatershed STORM_MM of runoff as a triangle
#    rising to its peak at PEAK_MIN and ending at BASE_MIN (volume
#    V = peak x base time / 2), no base discharge; and one hydrograph of no
#    flow whose base time sets the event's length. With sediment each
#    storm hydrograph carries SED_KGM3 x V kg of upland sediment in the six
#    size classes of the example's SD table: 60 % silt, 30 % fine sand,
#    10 % medium sand.
echo "[3] a storm hydrograph for every subwatershed (rt_storm.txt)"
awk -v no="$(column Kvl_SW.txt SW_SWATNO)" -v ar="$(column Kvl_SW.txt SW_DRAREA)" \
    -v mm="$STORM_MM" -v tp="$PEAK_MIN" -v tb="$BASE_MIN" -v ev="$EVENT_MIN" -v nsw="$NSW" \
    -v sed="${SEDIMENT:+1}" -v kgm3="$SED_KGM3" '
  BEGIN {
    nsize = sed ? 6 : 0
    split("0.6 0.3 0.1 0 0 0", frac, " ")
    print "# korvel inflow file, type 4 (parametric hydrographs by subwatershed)"
    print "4\n1\n1"
    print "2024 6 1 0 0 0"
    print nsw + 1
    print nsize
    print "2 2 2"
    print ev
    print "0\n0"
    printf "# subwatershed, base discharge, peak (m3/s), time to peak, base time (min)%s\n",
      sed ? ", upland sediment of each size class (kg)" : ""
  }
  $1 ~ /^[0-9]+$/ {
    qp = 2 * mm / 1000 * $ar / (tb * 60)
    printf "%d 0 %.6f %s %s", $no, qp, tp, tb
    for (k = 1; k <= nsize; k++) printf " %.3f", kgm3 * qp * tb * 60 / 2 * frac[k]
    printf "\n"
  }
  END {
    print "# no flow: the length of the event"
    printf "1 0 0 %s %s", tp, ev
    for (k = 1; k <= nsize; k++) printf " 0"
    printf "\n"
  }' Kvl_SW.txt >rt_storm.txt

OUTLET=$NNODE
# With sediment also the change of the material under the sections, the
# storm's yields (all, from the banks, from the uplands), the sediment the
# flow holds and the bank material at the toes, per metre of channel.
if [ -n "$SEDIMENT" ]; then
  TS_CODES="8
1 3 29 31 33 35 37 38"
else
  TS_CODES="2
1 3"
fi
if [ "$TS_NODES" = all ]; then
  TS_LIST=$(awk -v n="$NNODE" 'BEGIN { print n; for (i = 1; i <= n; i++) print i, 1 }')
else
  TS_LIST="1
$OUTLET 1"
fi
# Sections: an interval longer than any event writes each at the
# adjustment period's end and at the event's last step.
CS_LIST=
if [ "$CS_NODES" = all ]; then
  CS_LIST=$(awk -v n="$NNODE" 'BEGIN { print "CS"; print n; for (i = 1; i <= n; i++) print i, 1000000 }')
fi
cat >rt_charts.txt <<EOF
# discharge and flow area at the outlet (TS_NODES=all: at every node) every
# step; every node at the initial state and at the event's end
TS
$TS_CODES
$TS_LIST
SNP
1000000
$CS_LIST
EOF

case $WAVE in
  1) WAVE_WORD=KVL_RUN_WAVE_DIFFUSION ;;
  2) WAVE_WORD=KVL_RUN_WAVE_DYNAMIC ;;
  *) fail "WAVE must be 1 (diffusion) or 2 (dynamic)" ;;
esac
SED_WORD=KVL_RUN_SEDIM_DISABLED
BANK_WORD=KVL_RUN_BANK_DISABLED
if [ -n "$SEDIMENT" ]; then
  SED_WORD=KVL_RUN_SEDIM_ENABLED
  [ "$BANKS" = 0 ] || BANK_WORD=KVL_RUN_BANK_ENABLED
fi
cat >rt.prj <<EOF
PROJECT_BASENAME\$rt
KVL_RUN_TYPE\$KVL_RUN_IC_AND_SIMUL
KVL_RUN_WAVE\$$WAVE_WORD
KVL_RUN_SEDIMENT\$$SED_WORD
KVL_RUN_BANK\$$BANK_WORD
KVL_RUN_NUM_STORMEVENTS\$1
KVL_RUN_TIMESTEP_SECONDS\$$DT
KVL_ND_FILE_NAME\$rt_nodes.dbf
KVL_RC_FILE_NAME\$rt_reach.dbf
KVL_LK_FILE_NAME\$rt_link.dbf
KVL_CH_FILE_NAME\$rt_chann.dbf
KVL_SW_FILE_NAME\$rt_subwt.dbf
KVL_IA_FILE_NAME\$rt_incar.dbf
KVL_TW_FILE_NAME\$rt_tpzsub.dbf
KVL_CS_FILE_NAME\$rt_xsect.dbf
KVL_CP_FILE_NAME\$rt_xspts.dbf
KVL_BC_FILE_NAME\$rt_storm.txt
KVL_BC_FILE_TYPE\$4
KVL_BSF_METHOD\$2
KVL_BCY_METHOD\$4
KVL_MD_FILE_NAME\$rt_charts.txt
KVL_MP_FILE_TYPE\$1
KVL_MP_TS_FILE_NAME\$rt
KVL_MP_CS_FILE_NAME\$rt
KVL_MP_SZ_FILE_NAME\$rt
KVL_SED_EQUATION\$${SEDIMENT:-1}
KVL_SED_METH_POROSITY\$1
KVL_SED_BED_POROSITY\$0.4
KVL_SED_METH_WASHLOAD\$$WASH_METH
KVL_SED_WASHLOAD_CLASSES\$1
KVL_SED_METH_BED_ADAPTLTH\$$BED_METH
KVL_SED_ADAPTLTH_BEDLOAD\$0.01
KVL_SED_METH_SUS_ADAPTLTH\$$SUS_METH
KVL_SED_ADAPTLTH_SUSPLOAD\$0.5
KVL_SED_ADAPTLTH_WASHLOAD\$0.0
KVL_SED_METH_MIXLAYER\$1
KVL_SED_MIXLAYER_THICKNESS\$0.05
EOF
if [ -n "$SEDIMENT" ]; then
  cat >>rt.prj <<EOF
KVL_SB_FILE_NAME\$smallbasin_sedbed.dbf
KVL_SK_FILE_NAME\$smallbasin_sedbank.dbf
KVL_SD_FILE_NAME\$smallbasin_sedsize.dbf
KVL_SG_FILE_NAME\$smallbasin_sedgrad.dbf
EOF
fi

echo "[4] korvel rt.prj (steps of $DT s, wave $WAVE${SEDIMENT:+, sediment formula $SEDIMENT, banks $BANKS, methods $BED_METH $SUS_METH $WASH_METH})"
rm -f kvl_ok.txt kvl_err.txt
START=$(date +%s.%N)
set +e
"$KORVEL" rt.prj >korvel.txt 2>&1
status=$?
set -e
END=$(date +%s.%N)
grep -v '^  Time step = ' korvel.txt | sed -e '/^[[:space:]]*$/d' -e 's/^/    /' | tail -n 16
# A run whose budget does not close (status 3) has its results written:
# they are looked at below, and the script ends with that status.
[ "$status" -eq 3 ] && [ ! -f kvl_ok.txt ] && [ ! -f kvl_err.txt ] && RESULT=3 ||
  { [ "$status" -eq 0 ] && [ -f kvl_ok.txt ] && [ ! -f kvl_err.txt ]; } ||
  fail "korvel did not end normally (exit status $status; see $RUN/korvel.txt, kvl_err.txt)"
awk -v s="$START" -v e="$END" 'BEGIN { printf "    %.2f s of wall time\n", e - s }'

# 4. The volumes. Delivered: each subwatershed's hydrograph volume over
#    its incremental areas, as korvel shares it (a source area without
#    channel length by its area, the rest by channel length; an area that
#    reaches no node delivers nothing). Held back: at every source node the
#    inflow is the larger of the hydrographs' sum and the node's baseflow,
#    so the part of the hydrographs below the baseflow does not add to it.
#    Sampled at the step times as korvel evaluates it.
TS=rt_ts-$OUTLET.txt
LAST=$(awk -F'\t' '$1 == 1 { s = $2 } END { print s }' "$TS")
SNP0=rt_snp-s0-t0.txt
SNP1=rt_snp-s1-t$LAST.txt
[ -f "$SNP0" ] && [ -f "$SNP1" ] || fail "korvel wrote no snapshot $SNP0 or $SNP1"
awk -v dt="$DT" -v mm="$STORM_MM" -v tp="$PEAK_MIN" -v tb="$BASE_MIN" -v last="$LAST" \
    -v swno="$(column Kvl_SW.txt SW_SWATNO)" -v swid="$(column Kvl_SW.txt ID)" \
    -v swch="$(column Kvl_SW.txt SW_HASCHN)" -v swn="$(column Kvl_SW.txt SW_NUMIAS)" \
    -v swl="$(column Kvl_SW.txt SW_CHLGTH)" -v swa="$(column Kvl_SW.txt SW_DRAREA)" \
    -v iasw="$(column Kvl_IA.txt IA_SWID)" -v iand="$(column Kvl_IA.txt IA_NDDSID)" \
    -v ial="$(column Kvl_IA.txt IA_CHLGTH)" -v iaa="$(column Kvl_IA.txt IA_DRAREA)" \
    -v ndt="$(column Kvl_ND.txt ND_TYPE)" -v ndid="$(column Kvl_ND.txt ID)" \
    -v rcl="$(column Kvl_RC.txt RC_LENGTH)" -v rcu="$(column Kvl_RC.txt RC_NDUSID)" \
    -v rcd="$(column Kvl_RC.txt RC_NDDSID)" '
  function unit(t) {  # the hydrographs scaled to a peak of 1 as read
    if (t <= tp1) return pk * t / tp1
    if (t <= tk) return pk - (pk - qk) * (t - tp1) / (tk - tp1)
    if (t <= tb1) return qk - qk * (t - tk) / (tb1 - tk)
    return 0
  }
  FILENAME == "Kvl_SW.txt" && $1 ~ /^[0-9]+$/ {
    s = $swid; no[s] = $swno; has[s] = $swch; nia[s] = $swn; len[s] = $swl; area[s] = $swa
    qp[s] = 2 * mm / 1000 * $swa / (tb * 60)
    vol[s] = qp[s] * tb * 60 / 2; vhyd += vol[s]; next
  }
  FILENAME == "Kvl_IA.txt" && $1 ~ /^[0-9]+$/ { n++; isw[n] = $iasw; ind[n] = $iand; il[n] = $ial; ia[n] = $iaa; next }
  FILENAME == "Kvl_ND.txt" && $1 ~ /^[0-9]+$/ { if ($ndt == 0) source[$ndid] = 1; next }
  FILENAME == "BASEFLOW.TXT" && NF == 4 && $1 ~ /^[0-9]+$/ { base[$1] = $4; next }
  FILENAME == "Kvl_RC.txt" && $1 ~ /^[0-9]+$/ { rn++; ru[rn] = $rcu; rd[rn] = $rcd; rl[rn] = $rcl; next }
  FILENAME ~ /snp-s0/ && !/^#/ { a0[$1] = $3; next }
  FILENAME ~ /snp-s1/ && !/^#/ { a1[$1] = $3; next }
  FILENAME ~ /_ts-/ && !/^#/ {
    if ($1 == 1) { vout += $7 * dt; steps++ }
    next
  }
  END {
    # The shape as korvel aligns it to the time step: peak and end on whole
    # steps, a knee that keeps the volume where one fits, else a lower peak.
    np = int(tp * 60 / dt + 0.5); if (np < 1) np = 1
    nb = int(tb * 60 / dt) + 1; if (nb < np + 1) nb = np + 1
    tp1 = np * dt; tb1 = nb * dt; tk = int((nb + np) / 2) * dt; pk = 1
    qk = (tb * 60 - tk) / (tb1 - tp1)
    if (nb < 3 || tk <= tp1 || tk >= tb1 || qk < 0) { pk = tb * 60 / tb1; tk = tp1; qk = pk }
    for (k = 1; k <= n; k++) {
      s = isw[k]; share = 1
      if (has[s] == 1 && nia[s] > 1)
        share = il[k] < 0 ? ia[k] / area[s] : -1
      if (share >= 0) { fr[k] = share; if (il[k] < 0) ashare[s] += share }
    }
    for (k = 1; k <= n; k++) {
      s = isw[k]
      if (!(k in fr)) { r = 1 - ashare[s]; fr[k] = (r > 0 ? r : 0) * il[k] / len[s] }
      if (ind[k] == -1) { lost += fr[k] * vol[s]; continue }
      if (ind[k] in source) peak[ind[k]] += fr[k] * qp[s]
    }
    for (j in peak)
      for (i = 1; i <= last; i++) {
        h = peak[j] * unit(i * dt)
        held += (h < base[j] ? h : base[j]) * dt
      }
    for (k = 1; k <= rn; k++) {
      s0 += rl[k] * (a0[ru[k]] + a0[rd[k]]) / 2
      s1 += rl[k] * (a1[ru[k]] + a1[rd[k]]) / 2
    }
    want = vhyd - lost - held
    # Baseflow entering at the sources over the event; what the outlet
    # passed and the channels gained beyond it is the water of the storm.
    for (j in source) bin += base[j] * steps * dt
    storm = vout + (s1 - s0) - bin
    printf "    hydrographs of %d subwatersheds (%s mm of runoff):  %12.1f m3\n", length(vol), mm, vhyd
    if (lost > 0) printf "    of it on areas that reach no node:             %12.1f m3\n", lost
    printf "    held back by the baseflow floor at the sources: %12.1f m3 (%.2f %%)\n", held, 100 * held / vhyd
    printf "    to reach the outlet:                            %12.1f m3\n", want
    printf "    outflow at the outlet over the event, %d steps:   %12.1f m3\n", steps, vout
    printf "    channel storage at the event end less at its start: %+10.1f m3\n", s1 - s0
    printf "    baseflow into the sources over the event:       %12.1f m3\n", bin
    printf "    storm water out and stored (the three above):   %12.1f m3\n", storm
    printf "    against what should reach the outlet: %+.2f %%\n", 100 * (storm - want) / want
  }' Kvl_SW.txt Kvl_IA.txt Kvl_ND.txt BASEFLOW.TXT Kvl_RC.txt "$SNP0" "$SNP1" "$TS"

# 5. The sediment budget of the storm, in solid volume, from korvel's own
#    outputs: what entered from the uplands and what left at the outlet (the
#    outlet's yields of the event at its last step), what the beds and
#    banks gained as their sections took it (each node's
#    Bed_Acc_Area_Change over the channel the node stands for, half of each
#    reach beside it, less the pores), and what lies at the bank toes and
#    what the flow holds at the event's end less at its start (each node's
#    Toe_Store and Sed_Held over the same lengths). The banks' yield is
#    material of the banks, part of their change: it is shown, not added.
#    Percentages are of the sediment that entered the flow (from the
#    uplands and the banks), or of what left where that is more, as korvel
#    states its own budget.
if [ -n "$SEDIMENT" ]; then
  # The column of a heading in the "#" line of a result file.
  rcolumn() {
    awk -F'\t' -v name="$2" '/^#/ {
        for (i = 1; i <= NF; i++) { h = $i; sub(/^# /, "", h); if (h == name) { print i; exit } }
      }' "$1"
  }
  at_end() {
    awk -F'\t' -v c="$(rcolumn "$TS" "$1")" '$1 == 1 { v = $c } END { print v + 0 }' "$TS"
  }
  # 6. With every node's section charted, what the beds and banks gained
  #    drawn from the section points themselves: the material under each
  #    node's points at the event's last step less at the adjustment
  #    period's end, between the stations of its end points at the
  #    adjustment period's end (each segment with its part between them, an
  #    overhang counting back; beyond a section's end points the ground
  #    level with them), over the channel the node stands for, less the
  #    pores.
  CS_FILES=0
  if [ "$CS_NODES" = all ]; then
    for n in $(seq 1 "$NNODE"); do
      [ -f "rt_cs-$n.txt" ] || fail "korvel wrote no section file rt_cs-$n.txt"
    done
    CS_FILES=$NNODE
  fi
  awk -v u="$(at_end Upland_Sed_Yld_Hydr)" -v b="$(at_end Bank_Sed_Yld_Hydr)" \
      -v y="$(at_end Sed_Yld_Hydr)" -v p=0.4 -v ncs="$CS_FILES" \
      -v hcol="$(rcolumn "$SNP1" Sed_Held)" -v sect="$(rcolumn "$SNP1" Bed_Acc_Area_Change)" \
      -v tcol="$(rcolumn "$SNP1" Toe_Store)" \
      -v rcl="$(column Kvl_RC.txt RC_LENGTH)" -v rcu="$(column Kvl_RC.txt RC_NDUSID)" \
      -v rcd="$(column Kvl_RC.txt RC_NDDSID)" '
    function at(xa, za, xb, zb, x) { return x == xa ? za : x == xb ? zb : za + (zb - za) * (x - xa) / (xb - xa) }
    function material(w, z, n, lo, hi,   a, j, l, h, v) {
      a = 0
      for (j = 1; j < n; j++) {
        l = w[j] < w[j + 1] ? w[j] : w[j + 1]; h = w[j] < w[j + 1] ? w[j + 1] : w[j]
        if (l < lo) l = lo; if (h > hi) h = hi
        if (!(h > l)) continue
        v = (h - l) * (at(w[j], z[j], w[j + 1], z[j + 1], l) + at(w[j], z[j], w[j + 1], z[j + 1], h)) / 2
        a += w[j + 1] > w[j] ? v : -v
      }
      if (w[1] > lo) a += ((w[1] < hi ? w[1] : hi) - lo) * z[1]
      if (w[n] < hi) a += (hi - (w[n] > lo ? w[n] : lo)) * z[n]
      return a
    }
    # Half a unit in the sixth significant digit, the most a printed
    # value is off.
    function half_unit(v,   e) {
      if (v < 0) v = -v
      if (v == 0) return 0
      e = int(log(v) / log(10) + 1e-9); if (10 ^ e > v) e--
      return 0.5 * 10 ^ (e - 5)
    }
    # Variance of the material of one printed section from the rounding of
    # its points j with changed[j] (a point printed alike at both times is
    # taken as it is): each off by a uniform error, with the material
    # as sensitive to it as the segments beside it make it.
    function rounding(w, z, n,   j, a, b, v, sz, sw) {
      v = 0
      for (j = 1; j <= n; j++) {
        if (!changed[j]) continue
        a = j > 1 ? j - 1 : j; b = j < n ? j + 1 : j
        sz = (w[b] - w[a]) / 2; sw = (z[a] - z[b]) / 2
        v += ((sz * half_unit(z[j])) ^ 2 + (sw * half_unit(w[j])) ^ 2) / 3
      }
      return v
    }
    function node_done(   j) {
      if (node == "") return
      if (nb < 2) { bad = bad " " node; return }
      sections += (1 - p) * L[node] * (material(w1, z1, n1, w0[1], w0[n0]) - material(w0, z0, n0, w0[1], w0[n0]))
      for (j = 1; j <= n0 || j <= n1; j++) changed[j] = n0 != n1 || w0[j] != w1[j] || z0[j] != z1[j]
      spread += ((1 - p) * L[node]) ^ 2 * (rounding(w0, z0, n0) + rounding(w1, z1, n1))
    }
    function pct(v) { return ref > 0 ? 100 * v / ref : 0 }
    BEGIN { for (i = 1; i <= ncs; i++) ARGV[ARGC++] = "rt_cs-" i ".txt" }
    FILENAME == "Kvl_RC.txt" && $1 ~ /^[0-9]+$/ { L[$rcu] += $rcl / 2; L[$rcd] += $rcl / 2; next }
    FILENAME ~ /snp-s0/ && !/^#/ { held -= L[$1] * $hcol; toes -= L[$1] * $tcol; next }
    FILENAME ~ /snp-s1/ && !/^#/ {
      held += L[$1] * $hcol; toes += L[$1] * $tcol; bed += (1 - p) * L[$1] * $sect; next
    }
    FILENAME ~ /^rt_cs-/ {
      if (FNR == 1) { node_done(); node = FILENAME; sub(/^rt_cs-/, "", node); sub(/\.txt$/, "", node); nb = 0 }
      if (/^#/) next
      nf = split($0, f, "\t")
      if (nf > 2) { nb++; if (nb == 1) n0 = 0; else n1 = 0; next }
      if (nb == 1) { n0++; w0[n0] = f[1]; z0[n0] = f[2] } else { n1++; w1[n1] = f[1]; z1[n1] = f[2] }
    }
    END {
      node_done()
      if (bad != "") { print "real_terrain: sections written once only at nodes" bad > "/dev/stderr"; exit 1 }
      ref = u + b > y ? u + b : y
      err = u - y - bed - toes - held
      print "    sediment budget of the storm (solid volume):"
      printf "    in from the uplands (the storm file):          %12.2f m3\n", u
      printf "    out at the outlet:                             %12.2f m3 (%.1f t)\n", y, 2.65 * y
      printf "    beds and banks, from Bed_Acc_Area_Change:      %+12.2f m3\n", bed
      printf "    at the bank toes at the end less at the start: %+12.2f m3\n", toes
      printf "    held in the flow at the end less at the start: %+12.2f m3\n", held
      printf "    balance: in - out - beds and banks - toes - held: %9.2f m3 (%.2f %% of what entered)\n",
        err, pct(err)
      printf "    (of the banks'"'"' loss, given to the flow:          %12.2f m3)\n", b
      if (ncs > 0) {
        printf "    beds and banks, from the section points:       %+12.2f m3\n", sections
        printf "    sections less Bed_Acc_Area_Change:             %+12.2f m3 (%.2f %% of what entered)\n",
          sections - bed, pct(sections - bed)
        printf "    (the printed points'"'"' rounding, 3 standard deviations: %.2f m3, %.2f %%)\n",
          3 * sqrt(spread), pct(3 * sqrt(spread))
        printf "    balance from the sections: in - out - sections - toes - held: %.2f m3 (%.2f %%)\n",
          u - y - sections - toes - held, pct(u - y - sections - toes - held)
      }
    }' Kvl_RC.txt "$SNP0" "$SNP1" || fail "the budget could not be drawn"
fi
echo "    files in $RUN"
exit "$RESULT"
