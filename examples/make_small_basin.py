#!/usr/bin/env python3
"""Writes the synthetic TOPAZ application in examples/small-basin/.

Run once from the repository root (python3 examples/make_small_basin.py); the
files it writes are committed, so the demo needs no python.

The watershed: 30 rows by 24 columns of 30 m cells. Three headwater channels
(A, B, C) of Strahler order 1; A and B meet at junction J1, the stem from J1
meets C at junction J2, and the stem from J2 leaves the grid at the outlet O in
the middle of the southern edge. Channel beds fall 2 % along the flow path;
every other cell lies 12 % per metre of distance above the channel cell that is
cheapest to reach, so the hillslopes have no pits and drain to the network.
Flow directions are the steepest descent of the DEM (D8), and the script checks
that they follow the designed channels.

TOPAZ link numbers fall in flow order: A 6, B 5, J1 4, C 3, J2 2, O 1. A link
starts at its headwater or junction cell and ends in the cell before the next
junction (or the outlet); link 1 is the outlet cell alone.
"""

import math
import os
import struct

NROWS, NCOLS = 30, 24
CELL = 30.0
WEST, SOUTH = 512000.0, 4410000.0
NODATA = -9999
Z_OUTLET = 612.40        # m, bed at the outlet
BED_SLOPE = 0.02         # along the channels
HILL_SLOPE = 0.12        # away from the channels

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "small-basin")

# Cell position codes (row 1 north): code -> (row step, column step).
STEP = {1: (-1, -1), 2: (-1, 0), 3: (-1, 1), 4: (0, -1),
        6: (0, 1), 7: (1, -1), 8: (1, 0), 9: (1, 1)}
CODE = {v: k for k, v in STEP.items()}


def line(r0, c0, r1, c1):
    """Cells from (r0, c0) to (r1, c1), diagonal first, then straight."""
    cells = [(r0, c0)]
    r, c = r0, c0
    while (r, c) != (r1, c1):
        r += (r1 > r) - (r1 < r)
        c += (c1 > c) - (c1 < c)
        cells.append((r, c))
    return cells


# Links in TOPAZ number order: (link, name, cells from head to last cell).
J1, J2, OUTLET = (11, 12), (20, 12), (30, 12)
LINKS = {
    6: ("A", line(3, 6, 8, 11) + line(9, 11, 10, 11)),
    5: ("B", line(3, 18, 8, 13) + line(9, 13, 10, 13)),
    4: ("J1", line(*J1, 19, 12)),
    3: ("C", line(12, 21, 19, 14) + [(19, 13)]),
    2: ("J2", line(*J2, 29, 12)),
    1: ("O", [OUTLET]),
}
DOWNSTREAM = {6: 4, 5: 4, 4: 2, 3: 2, 2: 1, 1: 1}
ORDER = {6: 1, 5: 1, 3: 1, 4: 2, 2: 2, 1: 2}

cells = [(r, c) for r in range(1, NROWS + 1) for c in range(1, NCOLS + 1)]
link_of = {cell: lk for lk, (_, path) in LINKS.items() for cell in path}


def step_len(a, b):
    return CELL * math.hypot(a[0] - b[0], a[1] - b[1])


# Channel flow: each cell to the next of its link, a link's last cell to the
# head of the link downstream; bed level from the flow length to the outlet.
next_ch = {}
for lk, (_, path) in LINKS.items():
    for a, b in zip(path, path[1:]):
        next_ch[a] = b
    if lk != 1:
        next_ch[path[-1]] = LINKS[DOWNSTREAM[lk]][1][0]
flow_len = {OUTLET: 0.0}


def to_outlet(cell):
    if cell not in flow_len:
        nxt = next_ch[cell]
        flow_len[cell] = to_outlet(nxt) + step_len(cell, nxt)
    return flow_len[cell]


def link_length(lk):
    """Flow length from a link's first cell to the first cell of the next link."""
    path = LINKS[lk][1]
    return sum(step_len(a, next_ch[a]) for a in path) if lk != 1 else 0.0


bed = {cell: Z_OUTLET + BED_SLOPE * to_outlet(cell) for cell in link_of}

# DEM in centimetres, then in TOPAZ units (metres x 100000).
z_cm = {cell: round(100 * min(zb + HILL_SLOPE * step_len(cell, ch)
                              for ch, zb in bed.items())) for cell in cells}
relief = {cell: z_cm[cell] * 1000 for cell in cells}


def d8(cell):
    """Steepest descent; the outlet drains south off the grid."""
    if cell == OUTLET:
        return 8
    best, code = 0.0, 5
    for k, (dr, dc) in STEP.items():
        nb = (cell[0] + dr, cell[1] + dc)
        if nb in relief:
            drop = (relief[cell] - relief[nb]) / math.hypot(dr, dc)
            if drop > best:
                best, code = drop, k
    assert code != 5, f"pit at {cell}"
    return code


flovec = {cell: d8(cell) for cell in cells}


def nxt(cell):
    dr, dc = STEP[flovec[cell]]
    return (cell[0] + dr, cell[1] + dc)


for cell, b in next_ch.items():
    assert nxt(cell) == b, f"D8 leaves the channel at {cell}"

# Upstream area in cells (the cell included), and where each cell first meets
# the network together with the cell it enters from.
uparea = {cell: 0 for cell in cells}
meets = {}
for cell in cells:
    here, prev, path = cell, None, []
    while True:
        uparea[here] += 1
        if here in link_of and cell not in meets:
            meets[cell] = (here, prev)
        if here == OUTLET:
            break
        prev, here = here, nxt(here)
        path.append(here)
        assert len(path) <= NROWS * NCOLS, "flow loop"

# Subwatershed code: 10 x link + position: 4 channel cell, 1 the source area
# of a headwater link (cells draining into its head cell), 2 and 3 the left
# and right side (looking downstream) of the link.
heads = {LINKS[lk][1][0] for lk in (6, 5, 3)}


def position(cell):
    ch, prev = meets[cell]
    if prev is None:
        return 4
    if ch in heads:
        return 1
    dr, dc = STEP[flovec[ch]]
    er, ec = prev[0] - ch[0], prev[1] - ch[1]
    # Rows grow southward: with x east and y north the left side has a
    # positive cross product of flow direction and entry offset.
    cross = dc * (-er) - (-dr) * ec
    return 2 if cross >= 0 else 3


subwta = {cell: 10 * link_of[meets[cell][0]] + position(cell) for cell in cells}


def write_raster(name, values, fmt):
    """One unformatted record, column by column from the west, north to south."""
    data = b"".join(struct.pack("<" + fmt, values[(r, c)])
                    for c in range(1, NCOLS + 1) for r in range(1, NROWS + 1))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(struct.pack("<i", len(data)) + data + struct.pack("<i", len(data)))


def write_text(name, lines):
    with open(os.path.join(OUT, name), "w", newline="\n") as f:
        f.write("".join(s + "\n" for s in lines))


def heading(title, columns, colhead, count):
    """`count` heading lines: title, column notes, blank lines, column heads."""
    text = [f" {title}",
            " Synthetic watershed 'small-basin': 30 rows x 24 columns of 30 m cells,",
            " made for the demo of the korvel suite",
            ""] + [f" {c}" for c in columns]
    assert len(text) + 2 <= count
    return text + [""] * (count - len(text) - 2) + [colhead, " " + "-" * (len(colhead) - 1)]


def main():
    os.makedirs(OUT, exist_ok=True)
    write_raster("RELIEF.OUT", relief, "i")
    write_raster("UPAREA.OUT", uparea, "i")
    write_raster("FLOVEC.OUT", flovec, "b")
    write_raster("SUBWTA.OUT", subwta, "i")
    write_raster("NETFUL.OUT", {cell: int(cell in link_of) for cell in cells}, "b")

    # NETW.TAB: one record per link, at the link's first cell; the downstream
    # cell is the head of the link it flows into, and the entry cell the cell
    # before it. Reals: link length (m), bed level at the head and at the end
    # of the link (m); G1 cells in the link, G2 upstream area (cells) at the
    # head, G3 and G4 the links that join at the head.
    records = []
    for k, lk in enumerate(sorted(LINKS, reverse=True), start=1):
        path = LINKS[lk][1]
        head = path[0]
        down = LINKS[DOWNSTREAM[lk]][1][0]
        entry = path[-1] if lk != 1 else LINKS[2][1][-1]
        length = link_length(lk)
        ups = sorted((u for u, d in DOWNSTREAM.items() if d == lk and u != lk), reverse=True)
        ups = (ups + [0, 0])[:2]
        vals = [k, ORDER[lk], *head, *entry, *down]
        reals = [length, z_cm[head] / 100, z_cm[path[-1]] / 100]
        ints = [len(path), uparea[head], *ups, lk, 0, 0, 0, 0, 0, 0]
        records.append("".join(f"{v:5d}" for v in vals)
                       + "".join(f"{v:10.2f}" for v in reals)
                       + "".join(f"{v:6d}" for v in ints))
    write_text("NETW.TAB", heading(
        "TOPAZ channel network table",
        ["K      record number", "F1     Strahler order",
         "F2 F3  row and column of the record's cell (the link's first cell)",
         "F4 F5  row and column of the cell that enters the downstream cell",
         "F6 F7  row and column of the downstream cell",
         "R1     link length (m)", "R2 R3  bed level at the first and last cell (m)",
         "G1     cells in the link", "G2     upstream area at the first cell (cells)",
         "G3 G4  links that join at the first cell",
         "U1-U7  TOPAZ links of the record (0 = none)"],
        "    K   F1   F2   F3   F4   F5   F6   F7        R1        R2        R3"
        "    G1    G2    G3    G4    U1    U2    U3    U4    U5    U6    U7", 27)
        + records + ["   -1"])

    # SBCT.TAB: one line per link with a subcatchment (links 2 to 6).
    cnt = {}
    for code in subwta.values():
        cnt[code] = cnt.get(code, 0) + 1
    sb_lines = []
    for i, lk in enumerate(range(2, 7), start=1):
        s3, s1, s2, s0 = (cnt.get(10 * lk + p, 0) for p in (1, 2, 3, 4))
        sb_lines.append("".join(f"{v:7d}" for v in
                                (i, ORDER[lk], lk, s3, s1, s2, s0, s3 + s1 + s2 + s0)))
    write_text("SBCT.TAB", heading(
        "TOPAZ subcatchment table",
        ["N      line number", "ORD    Strahler order of the link", "LINK   TOPAZ link number",
         "SRC    cells of the source area (position 1)",
         "LEFT   cells of the left side (position 2)",
         "RIGHT  cells of the right side (position 3)",
         "CHAN   channel cells (position 4)", "TOTAL  all cells of the subcatchment"],
        "      N    ORD   LINK    SRC   LEFT  RIGHT   CHAN  TOTAL", 29) + sb_lines)

    # The DEM as an Arc/Info ASCII grid, in metres with centimetres.
    rows = [" ".join(f"{z_cm[(r, c)] / 100:.2f}" for c in range(1, NCOLS + 1))
            for r in range(1, NROWS + 1)]
    write_text("dem.asc", [f"ncols {NCOLS}", f"nrows {NROWS}", f"xllcorner {WEST:.1f}",
                           f"yllcorner {SOUTH:.1f}", f"cellsize {CELL:.1f}",
                           f"nodata_value {NODATA}"] + rows)

    # DEM header file, as gridconv writes it for this grid.
    zmin = min(z_cm.values()) // 100
    zmax = max(z_cm.values()) // 100
    write_text("HEADER.TXT", ["! Tavrolab - TAVRO", "!", "!", "! KORVEL", "!",
                              "! Header file for raster map", "!",
                              "! Written by program gridconv", "!", "!", "!",
                              f"DEM_NUM_ROWS${NROWS}", f"DEM_NUM_COLS${NCOLS}",
                              f"DEM_NORTH${SOUTH + NROWS * CELL:f}", f"DEM_SOUTH${SOUTH:f}",
                              f"DEM_EAST${WEST + NCOLS * CELL:f}", f"DEM_WEST${WEST:f}",
                              f"DEM_CELL_SIZE${CELL:f}", f"DEM_MIN_ELEV${zmin}",
                              f"DEM_MAX_ELEV${zmax}", f"DEM_INDET_ELEV${NODATA}",
                              "!", "! End of file"])

    print(f"wrote {OUT}: {len(link_of)} channel cells, {len(LINKS)} links, "
          f"elevations {zmin} to {zmax} m")


if __name__ == "__main__":
    main()
