#!/bin/sh
# Speed and memory of basinprep on one generated TOPAZ application of
# 2000 x 2000 cells with a few hundred links. Builds a Release basinprep
# first, then reports the best wall time of REPEAT runs and the peak
# resident memory (GNU time's "Maximum resident set size").
#
#   sh bench/basinprep.sh [build-dir]        (default: build-bench)
#
# N (raster side, 2000), JUNCTIONS (300) and REPEAT (5) may be set in the
# environment; KEEP=1 keeps the generated application and names its
# directory.
#
# Goal: under 0.5 s and under 200 MB for the whole process.
#
# The application is a fishbone: a main stem runs down the middle column
# from row 1 to the outlet in the last row; tributaries of order 1, 50 to
# 250 cells long, run along single rows and join it, alternately from the
# west and the east, every few rows. Links are numbered from the outlet
# upstream (each stem link, then its tributary, then the stem link above),
# as TOPAZ numbers them.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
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

python3 - "$N" "$JUNCTIONS" <<'PY'
import struct, sys
from array import array

n, nj = int(sys.argv[1]), int(sys.argv[2])
C = n // 2                                   # stem column
step = (n - 2) // (nj + 1)
jrow = [1 + step * (i + 1) for i in range(nj)]   # junction rows J_1..J_nj
west = [i % 2 == 0 for i in range(nj)]           # side of tributary i
length = [50 + (i * 37) % 200 for i in range(nj)]  # tributary lengths in cells
src_col = [C - length[i] if west[i] else C + length[i] for i in range(nj)]
outlet = n

# Link numbers: 1 outlet, then per junction from the outlet up: stem link
# S_i below J_i, tributary T_i, ...; the stem source S_0 last.
S = {}
T = {}
num = 2
for i in range(nj - 1, -1, -1):
    S[i + 1] = num; T[i + 1] = num + 1; num += 2
S[0] = num
nlinks = num

def stem_end(i):       # downstream cell row of stem link S_i
    return jrow[i] if i < nj else outlet

records = []           # order, row, col, prow, pcol, drow, dcol, link
for i in range(nj):    # tributaries along row jrow[i] to (jrow[i], C)
    r = jrow[i]
    pc = C - 1 if west[i] else C + 1
    records.append((1, r, src_col[i], r, pc, r, C, T[i + 1]))
records.append((1, 1, C, jrow[0] - 1, C, jrow[0], C, S[0]))
for i in range(1, nj + 1):
    d = stem_end(i)
    records.append((2, jrow[i - 1], C, d - 1, C, d, C, S[i]))
records.append((2, outlet, C, outlet, C, outlet, C, 1))

with open("NETW.TAB", "w") as f:
    for k in range(27):
        f.write(" heading line %d\n" % (k + 1))
    for k, (o, r, c, pr, pc, dr, dc, l) in enumerate(records, 1):
        f.write("%5d%5d%5d%5d%5d%5d%5d%5d  10.0  600.0  500.0  10  20  30  40%5d    0    0    0    0    0    0  -1.000  -1.000\n"
                % (k, o, r, c, pr, pc, dr, dc, l))
    f.write("   -1\n")

# Every cell belongs to a link: the band of rows from one junction (or row
# 1) down to the row before the next belongs to the stem link below it on
# the stem's side and to the tributary on the tributary's side; the bottom
# band belongs to the last stem link. Codes 10 x link + position (1 the
# 20 columns around the tributary's source, 2 and 3 the sides, 4 the stem
# column).
bands = []             # (first row, last row, stem link, tributary index or None)
bands.append((1, jrow[0] - 1, S[0], None))
for i in range(nj):
    last = jrow[i + 1] - 1 if i + 1 < nj else n
    bands.append((jrow[i], last, S[i + 1], i))
cells = {}
def add(link, count):
    cells[link] = cells.get(link, 0) + count
source = {}
subwta = array("i")
flovec = bytearray()
relief = array("i")
uparea = array("i")
for c in range(1, n + 1):
    col_sub = array("i")
    col_flv = bytearray()
    for (a, b, s_link, ti) in bands:
        h = b - a + 1
        if c == C:
            code = 10 * s_link + 4
        elif ti is None or (c < C) != west[ti]:
            code = 10 * s_link + (2 if c < C else 3)
        else:
            t_link = T[ti + 1]
            near_src = abs(c - src_col[ti]) < 20
            code = 10 * t_link + (1 if near_src else (2 if c < C else 3))
            if near_src:
                source[t_link] = source.get(t_link, 0) + h
        col_sub.extend([code] * h)
        add(code // 10, h)
        # Flow: the stem flows south; a tributary row flows toward the stem;
        # every other cell flows south too (no walk ever starts there).
        v = bytearray([8]) * h
        if ti is not None and c != C:
            lo, hi = (src_col[ti], C) if west[ti] else (C, src_col[ti])
            if lo <= c <= hi:
                v[0] = 6 if west[ti] else 4
        col_flv.extend(v)
    subwta.extend(col_sub)
    flovec.extend(col_flv)
    relief.extend(100000 * (n - r) + 1000 * abs(c - C) for r in range(1, n + 1))
    uparea.extend(r for r in range(1, n + 1))

def raster(name, data, width):
    body = data.tobytes() if isinstance(data, array) else bytes(data)
    with open(name, "wb") as f:
        f.write(struct.pack("<i", len(body)))
        f.write(body)
        f.write(struct.pack("<i", len(body)))
raster("SUBWTA.OUT", subwta, 4)
raster("FLOVEC.OUT", flovec, 1)
raster("RELIEF.OUT", relief, 4)
raster("UPAREA.OUT", uparea, 4)

with open("SBCT.TAB", "w") as f:
    for k in range(29):
        f.write(" heading line %d\n" % (k + 1))
    for k, rec in enumerate(records[:-1], 1):
        l = rec[7]
        f.write("%5d%6d%7d%10d%8d%8d%9d%8d\n" % (k, rec[0], l, source.get(l, -1), 0, 0, 0, cells.get(l, 0)))
    f.write("   -1\n")

with open("HEADER.TXT", "w") as f:
    f.write("DEM_NUM_ROWS$%d\nDEM_NUM_COLS$%d\nDEM_NORTH$%f\nDEM_SOUTH$5029449.0\n"
            "DEM_EAST$%f\nDEM_WEST$568331.0\nDEM_CELL_SIZE$30.0\n" % (n, n, 5029449.0 + 30 * n, 568331.0 + 30 * n))
print("input: %d x %d cells, %d network records, %d links" % (n, n, len(records), nlinks))
PY

# One checked run: the closing line and the tables' record counts.
"$BP" > run.txt
grep -q "successfully converted" run.txt || { cat run.txt; exit 1; }
records() { expr "$(wc -l < "$1")" - 2; }  # a dump: title, heading, one line per record
echo "output: $(records Kvl_ND.txt) nodes, $(records Kvl_RS.txt) raster cell records, $(records Kvl_SW.txt) subwatersheds"

best=""
peak=0
i=0
while [ $i -lt "$REPEAT" ]; do
  /usr/bin/time -v "$BP" >/dev/null 2>time.txt
  t=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s }' time.txt)
  m=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  best=$(awk -v b="$best" -v t="$t" 'BEGIN { print (b == "" || t < b) ? t : b }')
  [ "$m" -gt "$peak" ] && peak=$m
  i=$((i + 1))
done
awk -v t="$best" -v m="$peak" 'BEGIN { printf "basinprep  best wall time %.3f s of '"$REPEAT"' runs   peak resident %.1f MB\n", t, m / 1024 }'
