#!/usr/bin/env python3
"""Writes the seed inputs of the fuzzing harnesses into fuzz/corpus/<harness>/.

Run from the repository root (python3 fuzz/make_seeds.py); the seeds are
committed. Text seeds are written out here; the dBASE and TOPAZ seeds are
put together from the project's own synthetic example (examples/small-basin
and examples/small-network). Multi-file inputs join their files with the
separator line of fuzz_entry.hpp.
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
    """A dBASE III table: fields (name, width, decimals), all numeric."""
    reclen = 1 + sum(w for _, w, _ in fields)
    head = struct.pack("<B3BIHH20x", 3, 126, 1, 1, len(rows), 32 * len(fields) + 33, reclen)
    for name, w, d in fields:
        head += struct.pack("<11sc4xBB14x", name.encode(), b"N", w, d)
    head += b"\r"
    body = b"".join(b" " + b"".join(("%*.*f" % (w, d, v)).encode() for (_, w, d), v in zip(fields, row))
                    for row in rows)
    return head + body + b"\x1a"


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
    put("dbase_table", "seed_ic", bytes([18]) + ic_table)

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

    # Network tables in the harness's order ND RC LK CH SW IA TW CS CP (the
    # structure and sediment tables left out).
    tables = ["nodes", "reach", "link", "chann", "subwt", "incar", "tpzsub", "xsect", "xspts"]
    dbfs = [example("small-network", "smallbasin_%s.dbf" % t) for t in tables]
    put("network", "seed_small_network", SEP.join([b""] + dbfs))
    # Reader choice of the dbase_table harness: ND RC LK CH SW IA TW CS CP.
    for pick, (t, data) in enumerate(zip(tables, dbfs)):
        put("dbase_table", "seed_" + t, bytes([pick]) + data)


if __name__ == "__main__":
    seeds()
