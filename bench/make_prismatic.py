#!/usr/bin/env python3
"""Writes a korvel project on a prismatic channel into the current directory.

    python3 make_prismatic.py NODES SPACING WAVE RUNTYPE [sediment] [culvert] [ic1] [results]
                              [theta]

One link of NODES nodes SPACING metres apart from a source to the outlet, bed
slope 0.001, the same trapezoidal section at every node (10 m bed, 1:2 banks
3 m high, wide overbanks), Manning n 0.035; baseflow 2 m3/s from a baseflow
file; normal depth at the outlet. The inflow file holds one triangular
type-3 event of 6 hours at the source: 2 m3/s, rising to 60 m3/s at 2 hours,
back to 2 m3/s at 6 hours, in sets every 10 minutes. WAVE is DIFFUSION or
DYNAMIC; RUNTYPE 1 runs the adjustment and the event and writes ic.txt, 2 runs
the event from ic.txt. With SEDIMENT ("sediment") the run carries sediment
of three classes (0.5, 2 and 8 mm) with the Engelund-Hansen type formula:
the same bed material at every node, and a feed at the source that follows
the discharge (0.1 per mille of it, by volume). With "culvert" the middle node
is a culvert link of three box barrels 4 m wide and 3 m high, 20 m long, from
the bed above it to the bed below it (Manning n 0.013). With "ic1" the
initial-conditions file is the unformatted record file ic.bin (type 1) in
place of the text file ic.txt. With "results" the run writes result text
files (prefix "out") of every node variable: time series at five nodes every
step, a profile of every node every 50 steps, snapshots every 25 steps,
cross sections at three nodes every 10 steps and, with sediment, every size-
class variable at the time-series nodes. With "theta" the friction weight
follows the mean depth (KVL_RUN_SMALLDEPTH 1). Standard library only.
"""

import struct
import sys


def write_dbf(path, fields, rows):
    """A dBASE III table of numeric fields (type N), as shapelib reads it."""
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(width for _, width, _ in fields)
    out = bytearray(struct.pack("<B3BIHH20x", 3, 124, 1, 1, len(rows), header_len, record_len))
    for name, width, decimals in fields:
        kind = b"C" if decimals < 0 else b"N"
        out += struct.pack("<11sc4xBB14x", name.encode(), kind, width, max(decimals, 0))
    out += b"\r"
    for row in rows:
        out += b" "
        for value, (_, width, decimals) in zip(row, fields):
            if decimals < 0:
                text = f"{value:<{width}}"
            else:
                text = f"{value:{width}.{decimals}f}" if decimals else f"{int(value):{width}d}"
            assert len(text) == width, (path, value)
            out += text.encode()
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


def I(name):
    return (name, 8, 0)


def R(name, decimals=3):
    return (name, 15, decimals)


def T(name, width):
    return (name, width, -1)


# Every node output code, and every size-class code.
NODE_CODES = list(range(1, 11)) + list(range(21, 30)) + list(range(31, 37))
CLASS_CODES = list(range(41, 47)) + list(range(51, 57))


def chart_data(n, sediment):
    """A chart data file asking for every variable at a few nodes, profiles
    of the whole network and snapshots."""
    ts = sorted({1, max(n // 4, 1), max(n // 2, 1), max(3 * n // 4, 1), n})
    codes = " ".join(map(str, NODE_CODES))
    text = f"TS\n{len(NODE_CODES)}\n{codes}\n{len(ts)}\n" + "".join(f"{k} 1\n" for k in ts)
    text += f"PR\n{len(NODE_CODES)}\n{codes}\n1\n{n} 50\n" + "".join(f"{k}\n" for k in range(1, n + 1))
    cs = sorted({min(2, n), max(n // 2, 1), max(n - 1, 1)})
    text += f"CS\n{len(cs)}\n" + "".join(f"{k} 10\n" for k in cs)
    if sediment:
        text += f"SZ\n{len(CLASS_CODES)}\n{' '.join(map(str, CLASS_CODES))}\n{len(ts)}\n"
        text += "".join(f"{k} 1\n" for k in ts)
    return text + "SNP\n25\n"


def output_lines(options, n, sediment):
    """Project-file lines of the options common to the bench projects: the
    initial-conditions file, the result files and the friction weight."""
    lines = ("KVL_IC_FILE_NAME$ic.bin\nKVL_IC_FILE_TYPE$1\n" if "ic1" in options
             else "KVL_IC_FILE_NAME$ic.txt\nKVL_IC_FILE_TYPE$2\n")
    if "results" in options:
        with open("md.txt", "w") as f:
            f.write(chart_data(n, sediment))
        lines += ("KVL_MD_FILE_NAME$md.txt\nKVL_MP_FILE_TYPE$1\nKVL_MP_TS_FILE_NAME$out\n"
                  "KVL_MP_CS_FILE_NAME$out\nKVL_MP_SZ_FILE_NAME$out\n")
    if "theta" in options:
        lines += "KVL_RUN_SMALLDEPTH$1\n"
    return lines


def main():
    n, spacing, wave, runtype = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    sediment = "sediment" in sys.argv[5:]
    culvert = "culvert" in sys.argv[5:]
    m = n // 2 if culvert else 0  # the culvert node
    slope = 0.001
    nd, rc, cs, cp = [], [], [], []
    w = [0, 40, 44, 50, 60, 66, 70, 110]
    z = [3.5, 3.0, 3.0, 0.0, 0.0, 3.0, 3.0, 3.5]
    bed = lambda k: 100.0 + slope * spacing * (n - k)
    for k in range(1, n + 1):
        kind = 0 if k == 1 else (9 if k == n else (12 if k == m else (10 if k == m + 1 else 1)))
        # The culvert node takes its section from the node above it.
        csid, stid = (-1, 1) if k == m else (k, -1)
        nd.append([k, k, kind, spacing * k, 0, k if k == n else k + 1, k - 1 if k > 1 else -1, -1, csid, -1,
                   stid] + ([1, 0, 1, 0] if sediment else []))
        if k < n and k not in (m - 1, m):
            rc.append([k, k, k + 1, 1, spacing])
        if k == m:
            continue
        cs.append([k, 8, 2, 4, 5, 7])
        for i in range(8):
            cp.append([len(cp) + 1, k, i + 1, w[i], bed(k) + z[i], 0.035, 1])
    nd_fields = [I("nd_id"), I("nd_frmno"), I("nd_type"), R("nd_xc"), R("nd_yc"), I("nd_dsid"),
                 I("nd_usid"), I("nd_us2id"), I("nd_csid"), I("nd_rsid"), I("nd_stid")]
    if sediment:
        nd_fields += [I("nd_sbid"), I("nd_sbx"), I("nd_skid"), I("nd_skx")]
    write_dbf("nd.dbf", nd_fields, nd)
    write_dbf("rc.dbf", [I("rc_id"), I("rc_ndusid"), I("rc_nddsid"), I("rc_order"), R("rc_length")], rc)
    links = [[1, 1, 1, n, 1, n - 1, 1]]
    if culvert:
        links = [[1, 1, 1, m - 1, 1, m - 2, 1], [2, 2, m, m, -1, -1, 1], [3, 3, m + 1, n, m + 1, n - 1, 1]]
        write_dbf("st.dbf", [I("st_id"), T("st_name", 40), I("st_type"), R("st_xc"), R("st_yc")],
                  [[1, "culvert", 12, 0, 0]])
        write_dbf("cl.dbf", [I("cl_id"), I("cl_stid"), I("cl_type"), I("cl_inlet"), R("cl_ke"), R("cl_mann", 5),
                             I("cl_nbarrel"), R("cl_length"), R("cl_rise"), R("cl_span"), R("cl_zoutlet"),
                             R("cl_zinlet"), R("cl_extra1"), R("cl_extra2")],
                  [[1, 1, 8, 1, 0.5, 0.013, 3, 20, 3, 4, bed(m + 1), bed(m - 1), 0, 0]])
    write_dbf("lk.dbf", [I("lk_id"), I("lk_cmpseq"), I("lk_ndusid"), I("lk_nddsid"), I("lk_rcusid"),
                         I("lk_rcdsid"), I("lk_type")], links)
    write_dbf("ch.dbf", [I("ch_id"), I("ch_ndusid"), I("ch_nddsid")], [[1, 1, n]])
    write_dbf("cs.dbf", [I("cs_id"), I("cs_npts"), I("cs_lbank"), I("cs_ltoe"), I("cs_rtoe"),
                         I("cs_rbank")], cs)
    write_dbf("cp.dbf", [I("cp_id"), I("cp_csid"), I("cp_ptno"), R("cp_w"), R("cp_z"), R("cp_n", 5),
                         I("cp_flag")], cp)

    if sediment:
        write_dbf("sb.dbf", [I("sb_id"), R("sb_poros"), R("sb_x2"), R("sb_x3"), I("sb_bedexch"),
                             I("sb_x5"), I("sb_x6"), R("sb_x7"), R("sb_x8"), R("sb_x9"), I("sb_sgmc"),
                             I("sb_sglob"), I("sb_sgrob")], [[1, 0.4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1]])
        write_dbf("sd.dbf", [I("sd_id"), R("sd_diam", 5), R("sd_dlow", 5), R("sd_dupp", 5), R("sd_spgr")],
                  [[1, 0.5, 0.25, 1.0, 2.65], [2, 2.0, 1.0, 4.0, 2.65], [3, 8.0, 4.0, 16.0, 2.65]])
        write_dbf("sg.dbf", [I("sg_id"), I("sg_grid"), I("sg_class"), R("sg_frct", 5)],
                  [[1, 1, 1, 0.3], [2, 1, 2, 0.4], [3, 1, 3, 0.3]])

    with open("baseflow.txt", "w") as f:
        f.write("# channel count, unused, records\n1\n1\n1\n1 2.0\n")
    sets = []
    for minute in range(0, 361, 10):
        q = 2.0 + 58.0 * (minute / 120.0 if minute <= 120 else (360 - minute) / 240.0)
        feed = "".join(f" {share * 1e-4 * q:.7f}" for share in (0.3, 0.4, 0.3)) if sediment else ""
        sets.append(f"{minute}\n1 {q:.4f}{feed}\n")
    with open("bc.txt", "w") as f:
        f.write(f"3\n2\n1\n2003 6 5 0 0 0\n1\n{3 if sediment else 0}\n2 1 1\n360\n0\n0\n" + "".join(sets))

    run = {1: "KVL_RUN_IC_AND_SIMUL", 2: "KVL_RUN_SIMULATION"}[runtype]
    with open("p.prj", "w") as f:
        f.write(f"""PROJECT_BASENAME$bench
KVL_RUN_TYPE${run}
KVL_RUN_WAVE$KVL_RUN_WAVE_{wave}
KVL_RUN_TIMESTEP_SECONDS$60
KVL_RUN_NUM_STORMEVENTS$1
KVL_ND_FILE_NAME$nd.dbf
KVL_RC_FILE_NAME$rc.dbf
KVL_LK_FILE_NAME$lk.dbf
KVL_CH_FILE_NAME$ch.dbf
KVL_CS_FILE_NAME$cs.dbf
KVL_CP_FILE_NAME$cp.dbf
KVL_BC_FILE_NAME$bc.txt
KVL_BC_FILE_TYPE$3
KVL_BSF_METHOD$1
KVL_BSF_FILE_NAME$baseflow.txt
KVL_BCY_METHOD$4
KVL_SED_ADAPTLTH_BEDLOAD$0.01
KVL_SED_BED_POROSITY$0.4
KVL_SED_ADAPTLTH_SUSPLOAD$0.5
KVL_SED_WASHLOAD_CLASSES${0 if sediment else 3}
""")
        f.write(output_lines(sys.argv[5:], n, sediment))
        if culvert:
            f.write("KVL_ST_FILE_NAME$st.dbf\nKVL_CL_FILE_NAME$cl.dbf\n")
        if sediment:
            f.write("""KVL_SB_FILE_NAME$sb.dbf
KVL_SD_FILE_NAME$sd.dbf
KVL_SG_FILE_NAME$sg.dbf
KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED
KVL_SED_EQUATION$4
""")


if __name__ == "__main__":
    main()
