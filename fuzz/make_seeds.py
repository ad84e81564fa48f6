#!/usr/bin/env python3
"""Writes the seed inputs of the fuzzing harnesses into fuzz/corpus/<harness>/.

Run from the repository root (python3 fuzz/make_seeds.py); the seeds are
committed. Text seeds are written out here; the dBASE and TOPAZ seeds are
written here too (two small networks), the TOPAZ seed and the sediment tables'
seeds are taken from the project's own synthetic example (examples/small-basin).
Multi-file inputs join their files with the separator line of fuzz_entry.hpp.
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
SEP = b"\n@@\n"


def put(harness, name, data):
    d = os.path.join(CORPUS, harness)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def example(*path):
    with open(os.path.join(ROOT, "examples", *path), "rb") as f:
        return f.read()


def record(payload):
    n = struct.pack("<i", len(payload))
    return n + payload + n


def dbf(fields, rows):
    """A dBASE III table: fields (name, width, decimals, type N or C)."""
    fields = [f if len(f) == 4 else f + ("N",) for f in fields]
    reclen = 1 + sum(f[1] for f in fields)
    head = struct.pack("<B3BIHH20x", 3, 126, 1, 1, len(rows), 32 * len(fields) + 33, reclen)
    for name, w, d, t in fields:
        head += struct.pack("<11sc4xBB14x", name.encode(), t.encode(), w, d)
    head += b"\r"

    def value(field, v):
        _, w, d, t = field
        return ("%-*s" % (w, v) if t == "C" else "%*.*f" % (w, d, v)).encode()

    body = b"".join(b" " + b"".join(value(f, v) for f, v in zip(fields, row)) for row in rows)
    return head + body + b"\x1a"


def I(name):
    return (name, 8, 0)


def R(name, d=3):
    return (name, 15, d)


# The table layouts the model reads (support/table_layouts.cpp), by code.
LAYOUTS = {
    "ND": [I("nd_id"), I("nd_frmno"), I("nd_type"), R("nd_xc"), R("nd_yc"), I("nd_dsid"),
           I("nd_usid"), I("nd_us2id"), I("nd_csid"), I("nd_rsid"), I("nd_stid")],
    "RC": [I("rc_id"), I("rc_ndusid"), I("rc_nddsid"), I("rc_order"), R("rc_length")],
    "LK": [I("lk_id"), I("lk_cmpseq"), I("lk_ndusid"), I("lk_nddsid"), I("lk_rcusid"),
           I("lk_rcdsid"), I("lk_type")],
    "CH": [I("ch_id"), I("ch_ndusid"), I("ch_nddsid")],
    "SW": [I("sw_id"), I("sw_swatno"), I("sw_ndusid"), I("sw_nddsid"), ("sw_haschn", 2, 0),
           I("sw_numias"), R("sw_chlgth"), R("sw_drarea")],
    "IA": [I("ia_id"), I("ia_swid"), I("ia_posidx"), I("ia_nddsid"), R("ia_chlgth"),
           R("ia_drarea")],
    "TW": [I("tw_id"), I("tw_numb"), I("tw_swid")],
    "CS": [I("cs_id"), I("cs_npts"), I("cs_lbank"), I("cs_ltoe"), I("cs_rtoe"), I("cs_rbank")],
    "CP": [I("cp_id"), I("cp_csid"), I("cp_ptno"), R("cp_w"), R("cp_z"), R("cp_n", 5),
           I("cp_flag")],
    "ST": [I("st_id"), ("st_name", 40, 0, "C"), I("st_type"), R("st_xc"), R("st_yc")],
    "CL": [I("cl_id"), I("cl_stid"), I("cl_type"), I("cl_inlet"), R("cl_ke"), R("cl_mann", 5),
           I("cl_nbarrel"), R("cl_length"), R("cl_rise"), R("cl_span"), R("cl_zoutlet"),
           R("cl_zinlet"), R("cl_extra1"), R("cl_extra2")],
}
# The network harness's table order (fuzz/korvel_entries.cpp).
NETWORK_ORDER = ["ND", "RC", "LK", "CH", "SW", "IA", "TW", "CS", "CP", "ST", "BR", "CL", "DR",
                 "MF", "SB", "SK", "SD", "SG"]
# The dbase_table harness's reader choice.
READER_PICK = {code: k for k, code in enumerate(
    ["ND", "RC", "LK", "CH", "SW", "IA", "TW", "CS", "CP", "ST", "BR", "CL", "DR", "MF", "SB",
     "SK", "SG", "SD", "IC"])}


def sections(rows_cs, rows_cp, csid, w, z, banks):
    rows_cs.append((csid, len(w)) + tuple(banks))
    for i in range(len(w)):
        rows_cp.append((len(rows_cp) + 1, csid, i + 1, w[i], z[i], 0.03 + 0.001 * i, 1))


def tiny_network():
    """Three nodes on one link, 100 m apart, eight-point sections."""
    t = {"ND": [(1, 1, 0, 50, 250, 2, -1, -1, 1, 1, -1), (2, 2, 1, 150, 250, 3, 1, -1, 2, 2, -1),
                (3, 3, 9, 250, 250, 3, 2, -1, 3, 3, -1)],
         "RC": [(1, 1, 2, 1, 100), (2, 2, 3, 1, 100)],
         "LK": [(1, 1, 1, 3, 1, 2, 1)],
         "CH": [(1, 1, 3)],
         "SW": [(1, 1, 1, 1, 1, 1, 200, 1.0e6)],
         "IA": [(1, 1, 1, 1, 200, 1.0e6)],
         "TW": [(1, 21, 1)],
         "CS": [], "CP": []}
    for csid, bed in ((1, 10.0), (2, 9.9), (3, 9.8)):
        sections(t["CS"], t["CP"], csid, [0, 10, 20, 22, 28, 30, 40, 50],
                 [bed + z for z in (3, 2.5, 2, 0, 0, 2, 2.5, 3)], (3, 4, 5, 6))
    return t


def sample_network():
    """Nine nodes, shuffled records, identifiers that are not node numbers:
    two source links meet at a junction, a culvert node, a link start and
    the outlet."""
    t = {"ND": [(7, 5, 2, 0, 0, 0, 1500, 57, 205, 5, -1), (3, 9, 9, 0, 0, 3, 640, -1, 209, 9, -1),
                (101, 1, 0, 0, 0, 57, -1, -1, 201, 1, -1), (88, 7, 12, 0, 0, 640, 0, -1, -1, 7, 42),
                (12, 3, 0, 0, 0, 1500, -1, -1, 203, 3, -1), (57, 2, 1, 0, 0, 7, 101, -1, 202, 2, -1),
                (640, 8, 10, 0, 0, 3, 88, -1, 208, 8, -1), (1500, 4, 1, 0, 0, 7, 12, -1, 204, 4, -1),
                (0, 6, 1, 0, 0, 88, 7, -1, 206, 6, -1)],
         "RC": [(5, 640, 3, 2, 150), (1, 101, 57, 1, 100), (3, 7, 0, 2, 130), (2, 12, 1500, 1, 120),
                (4, 0, 88, 2, 140)],
         "LK": [(13, 3, 7, 0, 3, 4, 1), (11, 1, 101, 57, 1, 1, 1), (15, 5, 640, 3, 5, 5, 1),
                (12, 2, 12, 1500, 2, 2, 4), (14, 4, 88, 88, -1, -1, 2)],
         "CH": [(1, 101, 57), (2, 12, 1500)],
         "SW": [(11, 3, 101, 101, 1, 2, 400, 2.0e6), (12, 1, 12, 12, 0, 1, 0, 5.0e5),
                (13, 2, 0, 0, 1, 1, 100, 3.0e5), (14, 4, 7, 7, -1, 1, 0, 1.0e5)],
         "IA": [(1, 11, 2, 57, 250, 0.8e6), (2, 12, 1, 12, 0, 5.0e5), (3, 11, 1, 101, 150, 1.2e6),
                (4, 13, 1, 0, 100, 3.0e5), (5, 14, 1, 7, 0, 1.0e5)],
         "TW": [(1, 31, 11), (2, 42, 12)],
         "CS": [], "CP": [],
         "ST": [(1, "1", 12, 0, 0)],
         "CL": [(1, 42, 1, 1, 0.5, 0.024, 2, 20, 1.5, 1.5, 11.4, 11.5, 0, 0)]}
    sections(t["CS"], t["CP"], 206, [0, 2, 5, 8, 10], [14, 12, 11.5, 12, 14], (1, 2, 4, 5))
    for csid, bed in ((201, 20), (209, 10), (202, 19), (203, 16), (204, 15), (205, 13), (208, 11)):
        sections(t["CS"], t["CP"], csid, [0, 2, 6, 8], [bed + 2, bed, bed, bed + 2], (1, 2, 3, 4))
    return t


def network_input(t):
    parts = [b""] + [dbf(LAYOUTS[c], t[c]) if c in t else b"" for c in NETWORK_ORDER]
    return SEP.join(parts)


PROJECT = """! project file
PROJECT_BASENAME$demo
KVL_RUN_TYPE$KVL_RUN_INIT_COND
KVL_RUN_WAVE$KVL_RUN_WAVE_DIFFUSION
KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED
KVL_RUN_NUM_STORMEVENTS$2
KVL_RUN_TIMESTEP_SECONDS$10.0
KVL_ND_FILE_NAME$nd.dbf
KVL_RC_FILE_NAME$rc.dbf
KVL_LK_FILE_NAME$lk.dbf
KVL_CH_FILE_NAME$ch.dbf
KVL_CS_FILE_NAME$cs.dbf
KVL_CP_FILE_NAME$cp.dbf
KVL_BC_FILE_NAME$bc.txt
KVL_BC_FILE_TYPE$3
KVL_IC_FILE_NAME$ic.dbf
KVL_IC_FILE_TYPE$0
KVL_BSF_METHOD$3
KVL_BSF_DRAIN_AREA_COEFF$0.01
KVL_BSF_DRAIN_AREA_POWER$0.5
KVL_BCY_METHOD$2
KVL_BCY_CONST_ELEVATION$10.5
KVL_SED_ADAPTLTH_BEDLOAD$0.01
KVL_SED_ADAPTLTH_SUSPLOAD$0.5
KVL_SED_BED_POROSITY$0.4
KVL_SED_WASHLOAD_CLASSES$3
"""

INFLOW3 = """3 2 2
# event 1
2020 5 17 12 0 0
2
1
1 1 1
180
hydrographs follow
time, then node discharge sediment
0
1 0.5 0.001
3 0.2 0.002
60
1 2.5 0.01
3 1.0 0.02
120
1 1.0 0.005
3 0.4 0.001
180
1 0.5 0.001
3 0.2 0.0
2020 5 18 0 0 0
1
0
2 1 1
4
x
x
0
5 1.0
2
5 3.0
4
5 1.0
"""

DEM_HEADER = """! header
DEM_NUM_ROWS$2
DEM_NUM_COLS$3
DEM_NORTH$4410060.0
DEM_SOUTH$4410000.0
DEM_EAST$512090.0
DEM_WEST$512000.0
DEM_CELL_SIZE$30.0
DEM_MIN_ELEV$612.5
DEM_MAX_ELEV$661
DEM_INDET_ELEV$-9999  # no data
"""


def seeds():
    put("project", "seed_run", PROJECT)
    put("inflow_type3", "seed_two_events", INFLOW3)
    # Type 4 (first byte 0, or 2 with sediment): by subwatershed, by node,
    # gamma shape; type 5 (first byte 1 or 3): cell summaries.
    head = "2003 6 5 0 0 0\n%d\n%d\n%d 1 1\n%s\n0\n0\n"
    put("inflow_param", "seed_by_subwatershed",
        b"\x02" + ("4\n1\n2\n" + head % (3, 2, 3, "9.9") +
                   "# sw Qb Qp tp tb masses\n1 0.0 20.0 0.5 2.0 10 20\n2 0.5 8.0 1.0 3.0 0 5\n"
                   "3 0.0 12.0 0.25 1.5 1 1\n" + head % (2, 0, 3, "9.9") +
                   "3 1.0 15.0 0.5 2.5\n1 0.0 6.0 0.2 0.9\n").encode())
    put("inflow_param", "seed_by_node",
        b"\x00" + ("4\n2\n2\n" + head % (2, 0, 2, "9.9") + "1 2.0 25.0 30 150\n6 0.0 10.0 45 120\n" +
                   head % (1, 0, 2, "9.9") + "3 1.0 5.0 10 40\n").encode())
    put("inflow_param", "seed_gamma",
        b"\x00" + ("4\n3\n2\n" + head % (2, 0, 2, "240") + "1 2.0 18.0 40 4.0\n6 0.0 6.0 30 2.5\n" +
                   head % (1, 0, 3, "2") + "3 0.5 3.0 0.5 1.5\n").encode())

    def cols(fields):
        return "".join((f + " " * 10)[:10] for f in fields) + "\n"

    def cell(number, date, peak, hours):
        return (cols([number, date, "", "Cell      "]) +
                cols(["", "Water     ", "", "", "", "1.", peak, hours]) +
                cols(["", "Sediment  ", "", "0.1", "0.2", "0.3"]) + cols(["", "Nitrogen  "]) +
                "  --------\n")

    summary = ("summary\nof an outside\nwatershed\nmodel\n" + cell("221", "06/05/2003", "15.0", "0.75") +
               cell("401", "06/05/2003", "6.0", "0.5") + cell("20", "06/05/2003", "9.0", "0.25") +
               cell("1061", "06/06/2003", "12.0", "1.0") + cell("221", "06/06/2003", "4.0", "0.2"))
    put("inflow_param", "seed_cells", b"\x03" + summary.encode())

    put("dredging", "seed_blocks", "2\n0 2\n2 10.0\n4 5.5\n30 1\n2.0 3.0\n90 0\n120 3\n1 1\n5 2\n6 3\n")

    put("baseflow", "seed_sources", "0\n0\n3\n1 0.5\n2 0.25\n3 1.0\n")
    put("stage_series", "seed_series", "1\n600\n0 10.0\n# rising\n300 10.5\n600 10.2\n900 10.0\n")
    put("rating_curve", "seed_curve", "3\n0.0 10.0\n5.0 11.0  # bankfull\n20.0 12.5\n")

    chart = """# chart data
TS
2
1 2
2
1 10
6
CS
1
5 60
SZ
1
41
1
6 5
PR
2
1, 4
1
3 30
1
2
5
SNP
120
"""
    put("chart_data", "seed_text_files", b"\x01" + chart.encode())
    put("chart_data", "seed_tables", b"\x00" + chart.encode())

    nodes = range(1, 7)
    text = "    1\n    6\n" + "".join("%5d%15.4f%15.4f\n" % (k, 0.1 * k, 0.5 * k) for k in nodes)
    put("initial_conditions", "seed_text", b"\x02" + text.encode())
    triples = b"".join(struct.pack("<iff", k, 0.1 * k, 0.5 * k) for k in nodes)
    unf = record(struct.pack("<i", 1)) + record(struct.pack("<i", 6)) + record(triples)
    put("initial_conditions", "seed_unformatted", b"\x01" + unf)
    ic_fields = [("ic_id", 8, 0), ("ic_frmndn", 8, 0), ("ic_q", 15, 4), ("ic_h", 15, 4)]
    ic_table = dbf(ic_fields, [(k, 7 - k, 0.5 * k, 0.1 * k) for k in nodes])
    put("initial_conditions", "seed_table", b"\x00" + ic_table)
    put("dbase_table", "seed_ic", bytes([READER_PICK["IC"]]) + ic_table)

    put("dem_header", "seed_real", b"\x00" + DEM_HEADER.encode())
    put("dem_header", "seed_truncated", b"\x01" + DEM_HEADER.encode())
    put("dem_header_gridconv", "seed", DEM_HEADER)

    arc = "ncols 3\nnrows 2\nxllcorner 512000\nyllcorner 4410000\ncellsize 30\nNODATA_value -9999\n1 2 3\n4.7 -9999 6\n"
    grass = "north: 4410060\nsouth: 4410000\neast: 512090\nwest: 512000\nrows: 2\ncols: 3\n1 2 3\n4 5 -9999\n"
    raw = "1\n2\n3\n4\n-9999\n6\n"
    tpz = record(struct.pack("<6i", 100000, 400000, 200000, -9999, 300000, 600000))
    # First byte: input type (bits 0-1), output type (bits 2-3), -tpzunits, -ndvalue.
    put("grid", "seed_arc_to_tiff", bytes([1 | 2 << 2]) + arc.encode())
    put("grid", "seed_grass_to_arc", bytes([2 | 1 << 2 | 32]) + grass.encode())
    put("grid", "seed_raw_to_raw", bytes([0]) + raw.encode() + SEP + DEM_HEADER.encode())
    put("grid", "seed_tpz_to_tiff", bytes([3 | 2 << 2 | 16]) + tpz + SEP + DEM_HEADER.encode())

    basin = [example("small-basin", f) for f in
             ("HEADER.TXT", "NETW.TAB", "SBCT.TAB", "RELIEF.OUT", "UPAREA.OUT", "FLOVEC.OUT",
              "SUBWTA.OUT")]
    put("topaz", "seed_small_basin", b"\x00" + SEP.join(basin))

    put("network", "seed_tiny", network_input(tiny_network()))
    put("network", "seed_sample", network_input(sample_network()))
    for code, rows in sample_network().items():
        put("dbase_table", "seed_" + code.lower(), bytes([READER_PICK[code]]) + dbf(LAYOUTS[code], rows))
    # The example's sediment tables, read by position.
    for code, name in (("SB", "sedbed"), ("SK", "sedbank"), ("SD", "sedsize"), ("SG", "sedgrad")):
        put("dbase_table", "seed_" + code.lower(),
            bytes([READER_PICK[code]]) + example("small-basin", "smallbasin_%s.dbf" % name))

if __name__ == "__main__":
    seeds()
