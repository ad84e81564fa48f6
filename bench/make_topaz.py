#!/usr/bin/env python3
"""Writes a generated TOPAZ application into the current directory.

    python3 make_topaz.py fishbone N JUNCTIONS
    python3 make_topaz.py comb N LINKS

Both write NETW.TAB, SBCT.TAB, HEADER.TXT and the rasters RELIEF.OUT,
UPAREA.OUT, FLOVEC.OUT and SUBWTA.OUT of an N x N raster of 30 m cells.

fishbone: a main stem runs down the middle column from row 1 to the outlet
in the last row; JUNCTIONS tributaries of order 1, 50 to 250 cells long, run
along single rows and join it, alternately from the west and the east.

comb: at least LINKS links. Side stems run down columns spaced evenly across
the raster, from row 1 to the main stem, which runs east along the last row
to the outlet in the last column. Each side stem is a fishbone of short
tributaries (2 to 15 cells, alternately from the west and the east) joining
it every second row. For LINKS 128000 on 2000 x 2000 cells: 65 side
stems of 997 tributaries each, 129,742 links.

Links are numbered from the outlet upstream, as TOPAZ numbers them; link 1
is the outlet's own record. Every cell of SUBWTA belongs to a link: the
stem column to the stem link (position 4), the tributary's side of a band
of rows to the tributary (position 1 near its source, else 2 or 3), the
other side to the stem link below the band. Standard library only.
"""

import struct
import sys
from array import array


class Net:
    def __init__(self):
        self.records = []  # order, row, col, prow, pcol, drow, dcol, link
        self.cells = {}    # link: number of cells
        self.source = {}   # link: cells of its source part

    def add_cells(self, link, count):
        self.cells[link] = self.cells.get(link, 0) + count


def stem_bands(jrow, last_row, S):
    """Rows of a stem's bands: from one junction (or row 1) to the row before
    the next, each with the stem link below it and its tributary's index."""
    nj = len(jrow)
    bands = [(1, jrow[0] - 1, S[0], None)]
    for i in range(nj):
        last = jrow[i + 1] - 1 if i + 1 < nj else last_row
        bands.append((jrow[i], last, S[i + 1], i))
    return bands


def stem_column(net, sub, flv, c, x, bands, T, west, src_col, near):
    """Appends column c of a stem in column x: SUBWTA codes and flow vectors
    of each band (the tributary flows along its row to the stem, every other
    cell south)."""
    for (a, b, s_link, ti) in bands:
        h = b - a + 1
        if c == x:
            code = 10 * s_link + 4
        elif ti is None or (c < x) != west[ti]:
            code = 10 * s_link + (2 if c < x else 3)
        else:
            t_link = T[ti + 1]
            near_src = abs(c - src_col[ti]) < near
            code = 10 * t_link + (1 if near_src else (2 if c < x else 3))
            if near_src:
                net.source[t_link] = net.source.get(t_link, 0) + h
        sub.extend([code] * h)
        net.add_cells(code // 10, h)
        v = bytearray([8]) * h
        if ti is not None and c != x:
            lo, hi = (src_col[ti], x) if west[ti] else (x, src_col[ti])
            if lo <= c <= hi:
                v[0] = 6 if west[ti] else 4
        flv.extend(v)


def fishbone(n, nj):
    net = Net()
    C = n // 2
    step = (n - 2) // (nj + 1)
    jrow = [1 + step * (i + 1) for i in range(nj)]
    west = [i % 2 == 0 for i in range(nj)]
    length = [50 + (i * 37) % 200 for i in range(nj)]
    src_col = [C - length[i] if west[i] else C + length[i] for i in range(nj)]
    outlet = n
    S, T = {}, {}
    num = 2
    for i in range(nj - 1, -1, -1):
        S[i + 1] = num
        T[i + 1] = num + 1
        num += 2
    S[0] = num

    def stem_end(i):
        return jrow[i] if i < nj else outlet

    rec = net.records
    for i in range(nj):
        r = jrow[i]
        pc = C - 1 if west[i] else C + 1
        rec.append((1, r, src_col[i], r, pc, r, C, T[i + 1]))
    rec.append((1, 1, C, jrow[0] - 1, C, jrow[0], C, S[0]))
    for i in range(1, nj + 1):
        d = stem_end(i)
        rec.append((2, jrow[i - 1], C, d - 1, C, d, C, S[i]))
    rec.append((2, outlet, C, outlet, C, outlet, C, 1))

    bands = stem_bands(jrow, n, S)
    sub, flv, rel, upa = array("i"), bytearray(), array("i"), array("i")
    for c in range(1, n + 1):
        stem_column(net, sub, flv, c, C, bands, T, west, src_col, 20)
        rel.extend(100000 * (n - r) + 1000 * abs(c - C) for r in range(1, n + 1))
        upa.extend(r for r in range(1, n + 1))
    return net, sub, flv, rel, upa, num


def comb(n, links):
    net = Net()
    R = W = n
    # Each side stem carries 2 j + 1 links; the main stem one per side stem.
    gap = 2
    nj = (R - 3) // gap - 1
    while True:
        m = max(1, -(-(links - 2) // (2 * nj + 2)))
        if W // m >= 5 or nj <= 1:
            break
        nj -= 1
    d = W // m
    xs = [d * k + d // 2 + 1 for k in range(m)]       # side stem columns
    jrow = [1 + gap * (i + 1) for i in range(nj)]       # junction rows on a side stem
    half = max(1, (d - 1) // 2 - 1)                     # room for a tributary on one side
    rec = net.records
    num = 2
    M = {}                          # main stem links: M[i] below side stem i, M[-1] the source
    side = []                       # per side stem: (its number, stem links, tributary links)
    for k in range(m - 1, -1, -1):
        M[k] = num
        num += 1
        S, T = {}, {}
        for i in range(nj - 1, -1, -1):
            S[i + 1] = num
            T[i + 1] = num + 1
            num += 2
        S[0] = num
        num += 1
        side.append((k, S, T))
    M[-1] = num
    side.sort()
    west = [i % 2 == 0 for i in range(nj)]
    length = [2 + (i * 7) % 14 for i in range(nj)]
    length = [min(L, half) for L in length]

    srcs = [[xs[k] - length[i] if west[i] else xs[k] + length[i] for i in range(nj)]
            for k in range(m)]
    for k, S, T in side:
        x, src = xs[k], srcs[k]
        for i in range(nj):
            r = jrow[i]
            rec.append((1, r, src[i], r, x - 1 if west[i] else x + 1, r, x, T[i + 1]))
        rec.append((1, 1, x, jrow[0] - 1, x, jrow[0], x, S[0]))
        for i in range(1, nj):
            rec.append((2, jrow[i - 1], x, jrow[i] - 1, x, jrow[i], x, S[i]))
        rec.append((2, jrow[nj - 1], x, R - 1, x, R, x, S[nj]))
    # Main stem: the source at the west end, one link from each side
    # stem's junction to the next, the last to the outlet.
    rec.append((1, R, 1, R, xs[0] - 1, R, xs[0], M[-1]))
    for k in range(m):
        end = xs[k + 1] if k + 1 < m else W
        order = 2 if k == 0 else 3
        rec.append((order, R, xs[k], R, end - 1, R, end, M[k]))
    rec.append((3, R, W, R, W, R, W, 1))

    # Rasters, column by column (the row index runs fastest).
    lo_col = [1] + [d * k + 1 for k in range(1, m)]     # first column of each strip
    strips = [(xs[k], stem_bands(jrow, R - 1, S), T, srcs[k]) for k, S, T in side]
    sub, flv, rel, upa = array("i"), bytearray(), array("i"), array("i")
    k = 0
    for c in range(1, W + 1):
        while k + 1 < m and c >= lo_col[k + 1]:
            k += 1
        x, bands, T, src = strips[k]
        stem_column(net, sub, flv, c, x, bands, T, west, src, 2)
        # The last row: the main stem, flowing east to the outlet.
        j = -1
        while j + 1 < m and c >= xs[j + 1]:
            j += 1
        main = M[j]
        sub.append(10 * main + 4)
        net.add_cells(main, 1)
        flv.append(8 if c == W else 6)
        rel.extend(100000 * (R - r) + 1000 * abs(c - x) + (W - c) for r in range(1, R))
        rel.append(W - c)
        upa.extend(r for r in range(1, R + 1))
    return net, sub, flv, rel, upa, num


def raster(name, data):
    body = data.tobytes() if isinstance(data, array) else bytes(data)
    with open(name, "wb") as f:
        f.write(struct.pack("<i", len(body)))
        f.write(body)
        f.write(struct.pack("<i", len(body)))


def main():
    layout, n, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    net, sub, flv, rel, upa, nlinks = (fishbone if layout == "fishbone" else comb)(n, count)
    raster("SUBWTA.OUT", sub)
    raster("FLOVEC.OUT", flv)
    raster("RELIEF.OUT", rel)
    raster("UPAREA.OUT", upa)
    # Values are separated by blanks, so that numbers of six digits and
    # more stay apart.
    with open("NETW.TAB", "w") as f:
        for k in range(27):
            f.write(" heading line %d\n" % (k + 1))
        for k, (o, r, c, pr, pc, dr, dc, l) in enumerate(net.records, 1):
            f.write("%6d %5d %5d %5d %5d %5d %5d %5d  10.0  600.0  500.0  10  20  30  40 %6d"
                    "    0    0    0    0    0    0\n" % (k, o, r, c, pr, pc, dr, dc, l))
        f.write("   -1\n")
    with open("SBCT.TAB", "w") as f:
        for k in range(29):
            f.write(" heading line %d\n" % (k + 1))
        for k, rec in enumerate(net.records[:-1], 1):
            l = rec[7]
            # A first-order link is a source: its source part is counted,
            # 0 where no cell of it lies near its source (the top of a
            # stem); -1 ("does not apply") is for the links below.
            source = net.source.get(l, 0 if rec[0] == 1 else -1)
            f.write("%6d %6d %7d %10d %8d %8d %9d %8d\n"
                    % (k, rec[0], l, source, 0, 0, 0, net.cells.get(l, 0)))
        f.write("   -1\n")
    with open("HEADER.TXT", "w") as f:
        f.write("DEM_NUM_ROWS$%d\nDEM_NUM_COLS$%d\nDEM_NORTH$%f\nDEM_SOUTH$5029449.0\n"
                "DEM_EAST$%f\nDEM_WEST$568331.0\nDEM_CELL_SIZE$30.0\n"
                % (n, n, 5029449.0 + 30 * n, 568331.0 + 30 * n))
    print("input: %d x %d cells, %d network records, %d links"
          % (n, n, len(net.records), nlinks))


if __name__ == "__main__":
    main()
