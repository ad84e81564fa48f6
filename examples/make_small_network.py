#!/usr/bin/env python3
"""Writes the korvel network database of the small basin in examples/small-network/.

Run once from the repository root (python3 examples/make_small_network.py);
the tables it writes are committed, so the demo needs no python.

The network is the channel network of examples/small-basin (see
make_small_basin.py), laid out the way the watershed builder lays out a TOPAZ
network: one node per TOPAZ link at the link's first cell, and an added node
(type 3) in the junction cell at the end of every branch that enters a
junction. Ten nodes in flow order:

    1 A (source)    2 end of A     3 B (source)   4 end of B    5 J1 (junction)
    6 end of J1     7 C (source)   8 end of C     9 J2 (junction)  10 outlet

Five links and five channels (1-2, 3-4, 5-6, 7-8, 9-10); reach lengths are the
flow lengths between node cells. One subwatershed per TOPAZ link 2 to 6, with
the cell counts of SBCT.TAB; the three headwater subwatersheds are split into
a source area at the source node and the rest at the link's end node. Every
node has an eight-point section: overbanks, banks, bank toes and a flat bed.
"""

import os
import struct
import sys

sys.dont_write_bytecode = True          # no __pycache__ in the source tree
import make_small_basin as basin        # noqa: E402  (the basin's geometry)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "small-network")
NAME = "smallbasin"
AREA = basin.CELL * basin.CELL          # m2 per cell


def I(name):
    return (name, 8, 0)


def R(name, decimals=3):
    return (name, 15, decimals)


def write_dbf(table, fields, rows):
    """A dBASE III table of numeric fields (type N), as shapelib reads it."""
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(width for _, width, _ in fields)
    out = bytearray(struct.pack("<B3BIHH20x", 3, 124, 1, 1, len(rows), header_len, record_len))
    for name, width, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), b"N", width, decimals)
    out += b"\r"
    for row in rows:
        assert len(row) == len(fields), (table, row)
        out += b" "
        for value, (_, width, decimals) in zip(row, fields):
            text = f"{value:{width}.{decimals}f}" if decimals else f"{int(value):{width}d}"
            assert len(text) == width, (table, value)
            out += text.encode()
    out += b"\x1a"
    with open(os.path.join(OUT, f"{NAME}_{table}.dbf"), "wb") as f:
        f.write(out)


# TOPAZ links in flow order (A, B, J1, C, J2) and the outlet link 1.
LINK_ORDER = [6, 5, 4, 3, 2]


def build_nodes():
    """Nodes in flow order as [cell, type, downstream, upstream, second upstream, link]."""
    nodes = []
    for lk in LINK_ORDER:
        head = basin.LINKS[lk][1][0]
        end = basin.LINKS[basin.DOWNSTREAM[lk]][1][0]
        nodes.append([head, None, None, -1, -1, lk])   # source or junction
        nodes.append([end, 3, None, -1, -1, lk])       # added node, or the outlet
    last = len(nodes)
    for k, node in enumerate(nodes, start=1):
        if k == last:
            node[1], node[2] = 9, k
        elif node[1] == 3:
            # An added node drains into the junction that starts in its cell.
            node[2] = next(j for j in range(k + 1, last + 1)
                           if nodes[j - 1][0] == node[0] and nodes[j - 1][1] != 3)
        else:
            node[2] = k + 1
    for k, node in enumerate(nodes, start=1):
        ups = [j for j in range(1, k) if nodes[j - 1][2] == k]
        if node[1] is None:
            node[1] = 2 if len(ups) == 2 else 0
        if ups:
            node[3] = k - 1
        if node[1] == 2:
            node[4] = next(j for j in ups if j != k - 1)
    return nodes


def section(bed, order):
    """Eight points, left to right: (station m, elevation m, Manning n)."""
    half = 1.0 if order == 1 else 2.0        # half the bed width
    bank = 1.0 if order == 1 else 1.5        # bank height above the bed
    c = 15.0                                  # station of the channel centre
    return [(c - half - 14.0, bed + bank + 1.5, 0.060),   # left overbank edge
            (c - half - 2.0, bed + bank, 0.060),          # left bank
            (c - half - 0.5, bed + 0.2, 0.035),           # left bank toe
            (c - half, bed, 0.035),
            (c + half, bed, 0.035),
            (c + half + 0.5, bed + 0.2, 0.035),           # right bank toe
            (c + half + 2.0, bed + bank, 0.060),          # right bank
            (c + half + 14.0, bed + bank + 1.5, 0.060)]   # right overbank edge


def write_project():
    tables = [("ND", "nodes"), ("RC", "reach"), ("LK", "link"), ("CH", "chann"),
              ("SW", "subwt"), ("IA", "incar"), ("TW", "tpzsub"), ("CS", "xsect"),
              ("CP", "xspts")]
    lines = ["! korvel project file of the small-basin example network",
             "!",
             f"PROJECT_BASENAME${NAME}",
             "KVL_RUN_TYPE$KVL_RUN_INIT_COND",
             "KVL_RUN_WAVE$KVL_RUN_WAVE_DIFFUSION",
             "KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_DISABLED",
             "KVL_RUN_BANK$KVL_RUN_BANK_DISABLED",
             "KVL_RUN_DREDGING$KVL_RUN_DREDGING_DISABLED",
             "KVL_RUN_TIMESTEP_SECONDS$10.0",
             "!",
             "! Network database"]
    lines += [f"KVL_{code}_FILE_NAME${NAME}_{suffix}.dbf" for code, suffix in tables]
    lines += ["!",
              "! Initial state written at the end of the initial-condition pass",
              f"KVL_IC_FILE_NAME${NAME}_ic.dbf",
              "KVL_IC_FILE_TYPE$0",
              "!",
              "! Baseflow from drainage area; normal depth at the outlet",
              "KVL_BSF_METHOD$2",
              "KVL_BCY_METHOD$4",
              "!",
              "! Sediment settings (read in every run; sediment is off here)",
              "KVL_SED_ADAPTLTH_BEDLOAD$0.01",
              "KVL_SED_ADAPTLTH_SUSPLOAD$0.5",
              "KVL_SED_BED_POROSITY$0.4",
              "KVL_SED_WASHLOAD_CLASSES$3"]
    with open(os.path.join(OUT, f"{NAME}.prj"), "w", newline="\n") as f:
        f.write("".join(s + "\n" for s in lines))


def main():
    os.makedirs(OUT, exist_ok=True)
    nodes = build_nodes()
    count = {}
    for code in basin.subwta.values():
        count[code] = count.get(code, 0) + 1

    def xy(cell):
        r, c = cell
        return (basin.WEST + (c - 0.5) * basin.CELL,
                basin.SOUTH + (basin.NROWS - r + 0.5) * basin.CELL)

    nd, rc, cs, cp = [], [], [], []
    for k, (cell, typ, ds, us, us2, lk) in enumerate(nodes, start=1):
        nd.append([k, k, typ, *xy(cell), ds, us, us2, k, -1, -1])
        if typ != 3 and k < len(nodes):
            rc.append([len(rc) + 1, k, ds, basin.ORDER[lk], basin.link_length(lk)])
        pts = section(round(basin.bed[cell], 2), basin.ORDER[lk])
        cs.append([k, len(pts), 2, 3, 6, 7])
        for j, (w, z, n) in enumerate(pts, start=1):
            cp.append([len(cp) + 1, k, j, w, z, n, 1])

    starts = [k for k, node in enumerate(nodes, start=1) if node[1] in (0, 2)]
    ends = [k for k, node in enumerate(nodes, start=1) if node[1] in (3, 9)]
    rc_of = {row[1]: row[0] for row in rc}
    lk = [[i, i, f, e, rc_of[f], rc_of[e - 1], 1]
          for i, (f, e) in enumerate(zip(starts, ends), start=1)]
    ch = [[i, f, e] for i, (f, e) in enumerate(zip(starts, ends), start=1)]

    # Subwatersheds of TOPAZ links 2 to 6; a headwater link drains to its end
    # node through its channel and has its source area at the source node.
    sw, ia, tw = [], [], []
    link_node = {node[5]: k for k, node in enumerate(nodes, start=1) if node[1] in (0, 2)}
    for s, tl in enumerate(range(2, 7), start=1):
        up = link_node[tl]
        down = nodes[up - 1][2]
        cells = sum(count.get(10 * tl + p, 0) for p in (1, 2, 3, 4))
        src = count.get(10 * tl + 1, 0)
        length = basin.link_length(tl)
        split = nodes[up - 1][1] == 0
        sw.append([s, s, up, down, 1, 2 if split else 1, length, cells * AREA])
        if split:
            ia.append([len(ia) + 1, s, 1, down, length, (cells - src) * AREA])
            ia.append([len(ia) + 1, s, 2, up, -1.0, src * AREA])
        else:
            ia.append([len(ia) + 1, s, 1, down, length, cells * AREA])
        for p in (1, 2, 3, 4):
            if count.get(10 * tl + p):
                tw.append([len(tw) + 1, 10 * tl + p, s])

    write_dbf("nodes", [I("nd_id"), I("nd_frmno"), I("nd_type"), R("nd_xc"), R("nd_yc"),
                        I("nd_dsid"), I("nd_usid"), I("nd_us2id"), I("nd_csid"),
                        I("nd_rsid"), I("nd_stid")], nd)
    write_dbf("reach", [I("rc_id"), I("rc_ndusid"), I("rc_nddsid"), I("rc_order"),
                        R("rc_length")], rc)
    write_dbf("link", [I("lk_id"), I("lk_cmpseq"), I("lk_ndusid"), I("lk_nddsid"),
                       I("lk_rcusid"), I("lk_rcdsid"), I("lk_type")], lk)
    write_dbf("chann", [I("ch_id"), I("ch_ndusid"), I("ch_nddsid")], ch)
    write_dbf("subwt", [I("sw_id"), I("sw_swatno"), I("sw_ndusid"), I("sw_nddsid"),
                        ("sw_haschn", 1, 0), I("sw_numias"), R("sw_chlgth"),
                        R("sw_drarea")], sw)
    write_dbf("incar", [I("ia_id"), I("ia_swid"), I("ia_posidx"), I("ia_nddsid"),
                        R("ia_chlgth"), R("ia_drarea")], ia)
    write_dbf("tpzsub", [I("tw_id"), I("tw_numb"), I("tw_swid")], tw)
    write_dbf("xsect", [I("cs_id"), I("cs_npts"), I("cs_lbank"), I("cs_ltoe"),
                        I("cs_rtoe"), I("cs_rbank")], cs)
    write_dbf("xspts", [I("cp_id"), I("cp_csid"), I("cp_ptno"), R("cp_w"), R("cp_z"),
                        R("cp_n", 5), I("cp_flag")], cp)
    write_project()
    print(f"wrote {OUT}: {len(nd)} nodes, {len(lk)} links, {len(sw)} subwatersheds, "
          f"{len(cp)} section points")


if __name__ == "__main__":
    main()
