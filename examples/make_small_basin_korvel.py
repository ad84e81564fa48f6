#!/usr/bin/env python3
"""Writes korvel's inputs for the small-basin example into examples/small-basin/.

Run once from the repository root, after make_small_basin.py
(python3 examples/make_small_basin_korvel.py); the files it writes are
committed, so the demo needs no python.

basinprep builds the network database of small-basin (nodes, reaches, links,
channels, subwatersheds); this script writes what a korvel run needs beside it:

    smallbasin_xsect.dbf    CS table: one section per node, its identifier the
    smallbasin_xspts.dbf    CP table  node identifier (nd_id) basinprep writes
    smallbasin_storm.txt    inflow file of type 3: a storm hydrograph at each
                            of the three source nodes
    smallbasin_charts.txt   chart data file of the flow run
    smallbasin_flow.prj     project file of the flow run
    smallbasin_sedbed.dbf   SB table: the bed material of every node
    smallbasin_sedbank.dbf  SK table: the bank material of every node
    smallbasin_sedsize.dbf  SD table: six size classes, silt to coarse gravel
    smallbasin_sedgrad.dbf  SG table: gradations of bed, overbanks and banks
    smallbasin_sedcharts.txt  chart data file of the run with sediment
    smallbasin_sed.prj      project file of the flow with sediment and banks

The node table's positions 11 and 13 name the SB and SK records; every node
takes record 1 of each (the demo appends the four fields with GDAL).

Node identifiers follow basinprep's layout of a TOPAZ network: one node per
TOPAZ link at the link's first cell, and an added node (type 3) in the
junction cell at the end of every branch that enters a junction. Ten nodes in
flow order:

    1 A (source)    2 end of A     3 B (source)   4 end of B    5 J1 (junction)
    6 end of J1     7 C (source)   8 end of C     9 J2 (junction)  10 outlet

A test runs basinprep on the example and checks these sections against the
node table it writes (identifiers, bed levels), so the two cannot drift apart.
"""

import math
import os
import struct
import sys

sys.dont_write_bytecode = True          # no __pycache__ in the source tree
import make_small_basin as basin        # noqa: E402  (the basin's geometry)

OUT = basin.OUT
NAME = "smallbasin"
AREA = basin.CELL * basin.CELL          # m2 per cell

# The storm: one event starting 14 May 2024, 14:00; sets every 5 minutes for
# three hours. Each source receives the runoff of its TOPAZ link's
# subcatchment, RUNOFF_MM deep, as a gamma-shaped hydrograph peaking at
# PEAK_MIN minutes.
STORM_START = (2024, 5, 14, 14, 0, 0)
STORM_MIN = 180
SET_MIN = 5
PEAK_MIN = 30.0
SHAPE = 3.0
RUNOFF_MM = 20.0

# Upland sediment: the storm's runoff carries SEDIMENT_KG_M3 of solids, by
# size class in the shares of UPLAND_SHARE.
SEDIMENT_KG_M3 = 3.0
UPLAND_SHARE = [0.6, 0.3, 0.1, 0.0, 0.0, 0.0]

# Size classes: representative diameter, lower and upper limit (mm).
CLASSES = [(0.016, 0.004, 0.0625),     # silt
           (0.125, 0.0625, 0.25),      # fine sand
           (0.5, 0.25, 1.0),           # medium and coarse sand
           (2.0, 1.0, 4.0),            # very coarse sand and granules
           (8.0, 4.0, 16.0),           # fine gravel
           (32.0, 16.0, 64.0)]         # coarse gravel
# Gradations (fractions of the six classes): 1 the channel bed, a gravelly
# sand; 2 the overbanks; 3 the banks.
GRADATIONS = {1: [0.02, 0.08, 0.25, 0.25, 0.25, 0.15],
              2: [0.30, 0.40, 0.20, 0.10, 0.0, 0.0],
              3: [0.25, 0.35, 0.25, 0.10, 0.05, 0.0]}

TIMESTEP_S = 10.0
MC_N = 0.045            # Manning n of the main channel: steep cobble-bed streams


def I(name):
    return (name, 8, 0)


def R(name, decimals=3):
    return (name, 15, decimals)


def write_dbf(filename, fields, rows):
    """A dBASE III table of numeric fields (type N), as shapelib reads it."""
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(width for _, width, _ in fields)
    out = bytearray(struct.pack("<B3BIHH20x", 3, 124, 1, 1, len(rows), header_len, record_len))
    for name, width, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), b"N", width, decimals)
    out += b"\r"
    for row in rows:
        assert len(row) == len(fields), (filename, row)
        out += b" "
        for value, (_, width, decimals) in zip(row, fields):
            text = f"{value:{width}.{decimals}f}" if decimals else f"{int(value):{width}d}"
            assert len(text) == width, (filename, value)
            out += text.encode()
    out += b"\x1a"
    with open(os.path.join(OUT, filename), "wb") as f:
        f.write(out)


def write_text(filename, lines):
    with open(os.path.join(OUT, filename), "w", newline="\n") as f:
        f.write("".join(s + "\n" for s in lines))


# TOPAZ links in flow order (A, B, J1, C, J2); the outlet link 1 has no node
# of its own: the last added node, in the outlet cell, is the outlet.
LINK_ORDER = [6, 5, 4, 3, 2]


def build_nodes():
    """Nodes in flow order as [cell, type, downstream node, TOPAZ link]."""
    nodes = []
    for lk in LINK_ORDER:
        head = basin.LINKS[lk][1][0]
        end = basin.LINKS[basin.DOWNSTREAM[lk]][1][0]
        nodes.append([head, None, None, lk])   # source or junction
        nodes.append([end, 3, None, lk])       # added node, or the outlet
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
        if node[1] is None:
            ups = [j for j in range(1, k) if nodes[j - 1][2] == k]
            node[1] = 2 if len(ups) == 2 else 0
    return nodes


def section(bed, order):
    """Eight points, left to right: (station m, elevation m, Manning n from the
    point to the next).

    Points 2 and 7 are the bank points (tops of the banks), 3 and 6 the bank
    toes; the bed between the toes is flat. Order-2 channels are wider and
    deeper than the headwater channels.
    """
    half = 1.0 if order == 1 else 2.0        # half the bed width
    bank = 1.0 if order == 1 else 1.5        # bank height above the bed
    c = 15.0                                  # station of the channel centre
    return [(c - half - 14.0, bed + bank + 1.5, 0.060),   # left overbank edge
            (c - half - 2.0, bed + bank, 0.060),          # left bank
            (c - half - 0.5, bed + 0.2, MC_N),            # left bank toe
            (c - half, bed, MC_N),
            (c + half, bed, MC_N),
            (c + half + 0.5, bed + 0.2, MC_N),            # right bank toe
            (c + half + 2.0, bed + bank, 0.060),          # right bank
            (c + half + 14.0, bed + bank + 1.5, 0.060)]   # right overbank edge


def write_sections(nodes):
    cs, cp = [], []
    for k, (cell, _, _, lk) in enumerate(nodes, start=1):
        # The bed is the DEM elevation of the node's cell, which basinprep
        # writes as rs_z of the node's raster cell.
        pts = section(basin.z_cm[cell] / 100, basin.ORDER[lk])
        cs.append([k, len(pts), 2, 3, 6, 7])
        for j, (w, z, n) in enumerate(pts, start=1):
            cp.append([len(cp) + 1, k, j, w, z, n, 1])
    write_dbf(f"{NAME}_xsect.dbf", [I("cs_id"), I("cs_npts"), I("cs_lbank"), I("cs_ltoe"),
                                    I("cs_rtoe"), I("cs_rbank")], cs)
    write_dbf(f"{NAME}_xspts.dbf", [I("cp_id"), I("cp_csid"), I("cp_ptno"), R("cp_w"),
                                    R("cp_z"), R("cp_n", 5), I("cp_flag")], cp)
    return len(cp)


def storm_shape(t_min):
    """Gamma-shaped hydrograph, 1 at the peak."""
    x = t_min / PEAK_MIN
    return x ** SHAPE * math.exp(SHAPE * (1.0 - x))


def write_storm(nodes):
    """Type-3 inflow file: the storm's hydrograph at every source node."""
    count = {}
    for code in basin.subwta.values():
        count[code // 10] = count.get(code // 10, 0) + 1
    times = list(range(0, STORM_MIN + 1, SET_MIN))
    # Scale the shape so that its volume (trapezoids between the sets, as
    # korvel interpolates them) is the runoff of the subcatchment.
    unit = sum(0.5 * (storm_shape(a) + storm_shape(b)) * 60.0 * (b - a)
               for a, b in zip(times, times[1:]))
    sources = [(k, lk) for k, (_, typ, _, lk) in enumerate(nodes, start=1) if typ == 0]
    peak = {k: RUNOFF_MM / 1000.0 * count[lk] * AREA / unit for k, lk in sources}

    lines = ["# korvel inflow file, type 3 (time-discharge sets), of the small-basin demo",
             f"# A storm of three hours: {RUNOFF_MM:g} mm of runoff from the subcatchment of each",
             "# headwater channel enters at its source node (nodes "
             + ", ".join(str(k) for k, _ in sources) + "), peaking after "
             + f"{PEAK_MIN:g} minutes.",
             "3      # file type",
             "2      # sub-type: time-discharge sets",
             "1      # storm events",
             "#",
             f"# The runoff carries {SEDIMENT_KG_M3:g} kg of solids per m3 (silt and sand), read only by",
             "# a run with sediment.",
             "#",
             "# event 1: start (year month day hour minute second), hydrographs,",
             "# sediment values per hydrograph, time unit (2 minutes), unused code,",
             "# sediment unit (2 kg/s), duration, two unused lines",
             " ".join(str(v) for v in STORM_START),
             str(len(sources)),
             str(len(CLASSES)),
             "2 2 2",
             str(STORM_MIN),
             "0",
             "0",
             "# sets: time in minutes, then per hydrograph the node, the discharge (m3/s)",
             "# and the sediment inflow of each size class (kg/s)"]
    for t in times:
        lines.append(str(t))
        for k, _ in sources:
            q = round(peak[k] * storm_shape(t), 4)
            sed = [SEDIMENT_KG_M3 * q * f for f in UPLAND_SHARE]
            lines.append(f"{k:3d} {q:9.4f}" + "".join(f" {v:7.4f}" for v in sed))
    write_text(f"{NAME}_storm.txt", lines)
    return {k: peak[k] for k, _ in sources}


def write_charts(nodes):
    sources = [k for k, node in enumerate(nodes, start=1) if node[1] == 0]
    junctions = [k for k, node in enumerate(nodes, start=1) if node[1] == 2]
    outlet = len(nodes)
    # The main stem from source A to the outlet, through both junctions.
    stem = [1, 2, 5, 6, 9, 10]
    hour = round(3600 / TIMESTEP_S)
    ts_nodes = sources + junctions + [outlet]
    lines = ["# korvel chart data file of the small-basin demo (node numbers, intervals",
             "# in time steps of 10 s)",
             "#",
             "# Time series every step at the sources, the junctions and the outlet:",
             "# discharge, stage, flow area, hydraulic depth, Froude number, top width",
             "TS",
             "6",
             "1 2 3 4 5 7",
             str(len(ts_nodes))]
    lines += [f"{k} 1" for k in ts_nodes]
    lines += ["#",
              "# Profile of discharge, stage and bed level along the main stem, every 10 minutes",
              "PR",
              "3",
              "1 2 21",
              "1",
              f"{len(stem)} {hour // 6}"]
    lines += [str(k) for k in stem]
    lines += ["#",
              "# Cross sections at the first junction and the outlet, every hour",
              "CS",
              "2",
              f"{junctions[0]} {hour}",
              f"{outlet} {hour}",
              "#",
              "# Snapshot of every node (the time-series variables), every hour",
              "SNP",
              str(hour)]
    write_text(f"{NAME}_charts.txt", lines)


def write_sediment_charts(nodes):
    junctions = [k for k, node in enumerate(nodes, start=1) if node[1] == 2]
    outlet = len(nodes)
    stem = [1, 2, 5, 6, 9, 10]
    hour = round(3600 / TIMESTEP_S)
    minute = round(60 / TIMESTEP_S)
    lines = ["# korvel chart data file of the small-basin demo with sediment (node numbers,",
             "# intervals in time steps of 10 s)",
             "#",
             "# Time series every minute at the junctions and every step at the outlet:",
             "# discharge, flow area, bed level, sediment discharge and concentration,",
             "# bed D50, accumulated bed-area change (booked, and as the sections took",
             "# it), sediment yield of the storm (all, from the banks, from the uplands)",
             "TS",
             "11",
             "1 3 21 22 23 24 29 30 31 33 35",
             str(len(junctions) + 1)]
    lines += [f"{k} {minute}" for k in junctions] + [f"{outlet} 1"]
    lines += ["#",
              "# Size classes at the outlet every hour: sediment discharge, mixing-layer",
              "# fraction, yield of the storm",
              "SZ",
              "3",
              "41 43 51",
              "1",
              f"{outlet} {hour}",
              "#",
              "# Profile of bed level, accumulated bed-area change and D50 along the main",
              "# stem, every hour",
              "PR",
              "3",
              "21 29 24",
              "1",
              f"{len(stem)} {hour}"]
    lines += [str(k) for k in stem]
    lines += ["#",
              "# Cross sections at the first junction and the outlet, every hour",
              "CS",
              "2",
              f"{junctions[0]} {hour}",
              f"{outlet} {hour}",
              "#",
              "# Snapshot of every node (the time-series variables) at the end of the",
              "# storm: the sediment budget of the demo's summary",
              "SNP",
              str(round(STORM_MIN * 60 / TIMESTEP_S))]
    write_text(f"{NAME}_sedcharts.txt", lines)


def write_sediment_tables():
    write_dbf(f"{NAME}_sedsize.dbf", [I("sd_id"), R("sd_diam", 5), R("sd_dlow", 5),
                                      R("sd_dupp", 5), R("sd_spgr")],
              [[k, d, lo, hi, 2.65] for k, (d, lo, hi) in enumerate(CLASSES, start=1)])
    sg = []
    for gid, fractions in GRADATIONS.items():
        assert abs(sum(fractions) - 1.0) < 1e-9, gid
        for k, f in enumerate(fractions, start=1):
            sg.append([len(sg) + 1, gid, k, f])
    write_dbf(f"{NAME}_sedgrad.dbf", [I("sg_id"), I("sg_grid"), I("sg_class"),
                                      R("sg_frct", 5)], sg)
    # Bed: porosity 0.4, exchange with the flow on; the channel bed takes
    # gradation 1, the overbanks gradation 2.
    write_dbf(f"{NAME}_sedbed.dbf",
              [I("sb_id"), R("sb_poros"), R("sb_x2"), R("sb_x3"), I("sb_bedexch"),
               I("sb_x5"), I("sb_x6"), R("sb_x7"), R("sb_x8"), R("sb_x9"), I("sb_sgmc"),
               I("sb_sglob"), I("sb_sgrob")],
              [[1, 0.4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 2]])
    # Banks, both sides alike: density 1800 kg/m3, critical shear stress
    # 3 Pa, porosity 0.4, bank shear 0.75 of the bed shear, cohesion
    # 2000 Pa, friction angle 30 degrees; gradation 3.
    side = [1800.0, 3.0, 0.4, 0.75, 2000.0, 30.0]
    write_dbf(f"{NAME}_sedbank.dbf",
              [I("sk_id"), R("sk_ldens"), R("sk_ltauc"), R("sk_lporos"), R("sk_ltaur"),
               R("sk_lcohes"), R("sk_lfrict"), R("sk_rdens"), R("sk_rtauc"), R("sk_rporos"),
               R("sk_rtaur"), R("sk_rcohes"), R("sk_rfrict"), I("sk_sgid"), I("sk_x14")],
              [[1] + side + side + [3, 0]])


def write_project(run, title, sediment):
    tables = [("ND", "nodes"), ("RC", "reach"), ("LK", "link"), ("CH", "chann"),
              ("SW", "subwt"), ("IA", "incar"), ("TW", "tpzsub"), ("CS", "xsect"),
              ("CP", "xspts")]
    lines = [f"! korvel project file of the small-basin demo: {title}",
             "!",
             f"PROJECT_BASENAME${NAME}_{run}",
             "KVL_RUN_TYPE$KVL_RUN_IC_AND_SIMUL",
             "KVL_RUN_WAVE$KVL_RUN_WAVE_DIFFUSION",
             f"KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_{'ENABLED' if sediment else 'DISABLED'}",
             f"KVL_RUN_BANK$KVL_RUN_BANK_{'ENABLED' if sediment else 'DISABLED'}",
             "KVL_RUN_DREDGING$KVL_RUN_DREDGING_DISABLED",
             "KVL_RUN_NUM_STORMEVENTS$1",
             f"KVL_RUN_TIMESTEP_SECONDS${TIMESTEP_S:.1f}",
             "!",
             "! Network database: basinprep's tables (nodes completed with nd_csid),",
             "! and the sections of the nodes"]
    if sediment:
        tables += [("SB", "sedbed"), ("SK", "sedbank"), ("SD", "sedsize"), ("SG", "sedgrad")]
    lines += [f"KVL_{code}_FILE_NAME${NAME}_{suffix}.dbf" for code, suffix in tables]
    lines += ["!",
              "! Storm inflow; the initial state is written after the adjustment period",
              f"KVL_BC_FILE_NAME${NAME}_storm.txt",
              "KVL_BC_FILE_TYPE$3",
              f"KVL_IC_FILE_NAME${NAME}_{run}_ic.dbf",
              "KVL_IC_FILE_TYPE$0",
              "!",
              "! Baseflow from drainage area; normal depth at the outlet",
              "KVL_BSF_METHOD$2",
              "KVL_BCY_METHOD$4",
              "!",
              "! Results: text files named after the run",
              f"KVL_MD_FILE_NAME${NAME}_{'sedcharts' if sediment else 'charts'}.txt",
              "KVL_MP_FILE_TYPE$1",
              f"KVL_MP_TS_FILE_NAME${NAME}_{run}",
              f"KVL_MP_CS_FILE_NAME${NAME}_{run}",
              f"KVL_MP_SZ_FILE_NAME${NAME}_{run}",
              f"KVL_MP_DY_FILE_NAME${NAME}_{run}",
              "!",
              "! Sediment settings (read in every run): VIREZA transport formula, the",
              "! silt class is washload",
              "KVL_SED_EQUATION$1",
              "KVL_SED_METH_POROSITY$1",
              "KVL_SED_BED_POROSITY$0.4",
              "KVL_SED_METH_WASHLOAD$1",
              "KVL_SED_WASHLOAD_CLASSES$1",
              "KVL_SED_METH_BED_ADAPTLTH$1",
              "KVL_SED_ADAPTLTH_BEDLOAD$0.01",
              "KVL_SED_METH_SUS_ADAPTLTH$1",
              "KVL_SED_ADAPTLTH_SUSPLOAD$0.5",
              "KVL_SED_ADAPTLTH_WASHLOAD$0.0",
              "KVL_SED_METH_MIXLAYER$1",
              "KVL_SED_MIXLAYER_THICKNESS$0.05"]
    write_text(f"{NAME}_{run}.prj", lines)


def main():
    nodes = build_nodes()
    npts = write_sections(nodes)
    peaks = write_storm(nodes)
    write_charts(nodes)
    write_project("flow", "storm flow", False)
    write_sediment_tables()
    write_sediment_charts(nodes)
    write_project("sed", "storm flow with sediment and banks", True)
    print(f"wrote {OUT}: sections of {len(nodes)} nodes ({npts} points), storm peaks "
          + ", ".join(f"node {k} {q:.3f} m3/s" for k, q in peaks.items()))


if __name__ == "__main__":
    main()
