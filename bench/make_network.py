#!/usr/bin/env python3
"""Writes a korvel project on a small branched network into the current directory.

    python3 make_network.py WAVE RUNTYPE [sediment] [ic1] [results] [theta]

Two source links of 12 and 9 nodes meet at a junction; the stem below it
runs 10 nodes to a culvert (a one-node link of two box barrels 3 m wide and
2 m high, Manning n 0.013) and 8 more to the outlet. Nodes 50 m apart, bed
slope 0.002, eight-point sections (8 m bed between 1:1.5 banks 2 m high,
overbanks 30 m wide) whose bed is 0.4 m higher at the end of the shorter
source link than at the junction, so that the junction lowers it. Baseflow 1
and 0.6 m3/s from a baseflow file; normal depth at the outlet. One type-3
event of 3 hours: triangular hydrographs at both sources (peaks 45 and 30
m3/s at 1 hour, over the banks below the junction) and an inflow of up to 4 m3/s at the third stem node. WAVE,
RUNTYPE, "sediment", "ic1", "results" and "theta" as in make_prismatic.py.
Standard library only.
"""

import sys

from make_prismatic import I, R, T, output_lines, write_dbf

SPACING = 50.0
SLOPE = 0.002


def main():
    wave, runtype = sys.argv[1], int(sys.argv[2])
    options = sys.argv[3:]
    sediment = "sediment" in options
    a, b = 12, 21            # last nodes of the two source links
    J = b + 1                # junction
    m = J + 10               # culvert node
    n = m + 8                # outlet
    # Distance of each node from the outlet along the flow path, for its bed.
    dist = {}
    for k in range(J, n + 1):
        dist[k] = SPACING * (n - k)
    for k in range(1, a + 1):
        dist[k] = dist[J] + SPACING * (a + 1 - k)
    for k in range(a + 1, b + 1):
        dist[k] = dist[J] + SPACING * (b + 1 - k)
    bed = {k: 50.0 + SLOPE * dist[k] for k in dist}
    bed[b] += 0.4  # the end of the second source link stands above the junction bed

    nd, rc, cs, cp = [], [], [], []
    w = [0, 30, 31.5, 34.5, 42.5, 45.5, 47, 77]
    z = [2.5, 2.0, 2.0, 0.0, 0.0, 2.0, 2.0, 2.5]
    mann = [0.05, 0.05, 0.035, 0.03, 0.03, 0.035, 0.05, 0.05]
    for k in range(1, n + 1):
        if k in (1, a + 1):
            kind, usid = 0, -1
        elif k == J:
            kind, usid = 2, b
        elif k == m:
            kind, usid = 12, k - 1
        elif k == m + 1:
            kind, usid = 10, k - 1
        elif k == n:
            kind, usid = 9, k - 1
        else:
            kind, usid = 1, k - 1
        dsid = J if k in (a, b) else (k if k == n else k + 1)
        us2id = a if k == J else -1
        csid, stid = (-1, 1) if k == m else (k, -1)
        nd.append([k, k, kind, SPACING * k, 0, dsid, usid, us2id, csid, -1, stid]
                  + ([1, 0, 1, 0] if sediment else []))
        if k == m:
            continue
        cs.append([k, 8, 2, 4, 5, 7])
        for i in range(8):
            cp.append([len(cp) + 1, k, i + 1, w[i], bed[k] + z[i], mann[i], 1])
    links = [(1, a, 1), (a + 1, b, 4), (J, m - 1, 1), (m, m, 1), (m + 1, n, 1)]
    lk = []
    for l, (first, last, ltype) in enumerate(links, start=1):
        rcs = []
        for k in range(first, last):
            rc.append([len(rc) + 1, k, k + 1, 1, SPACING])
            rcs.append(len(rc))
        lk.append([l, l, first, last, rcs[0] if rcs else -1, rcs[-1] if rcs else -1, ltype])

    nd_fields = [I("nd_id"), I("nd_frmno"), I("nd_type"), R("nd_xc"), R("nd_yc"), I("nd_dsid"),
                 I("nd_usid"), I("nd_us2id"), I("nd_csid"), I("nd_rsid"), I("nd_stid")]
    if sediment:
        nd_fields += [I("nd_sbid"), I("nd_sbx"), I("nd_skid"), I("nd_skx")]
    write_dbf("nd.dbf", nd_fields, nd)
    write_dbf("rc.dbf", [I("rc_id"), I("rc_ndusid"), I("rc_nddsid"), I("rc_order"), R("rc_length")], rc)
    write_dbf("lk.dbf", [I("lk_id"), I("lk_cmpseq"), I("lk_ndusid"), I("lk_nddsid"), I("lk_rcusid"),
                         I("lk_rcdsid"), I("lk_type")], lk)
    write_dbf("ch.dbf", [I("ch_id"), I("ch_ndusid"), I("ch_nddsid")], [[1, 1, a], [2, a + 1, b], [3, J, n]])
    write_dbf("cs.dbf", [I("cs_id"), I("cs_npts"), I("cs_lbank"), I("cs_ltoe"), I("cs_rtoe"),
                         I("cs_rbank")], cs)
    write_dbf("cp.dbf", [I("cp_id"), I("cp_csid"), I("cp_ptno"), R("cp_w"), R("cp_z"), R("cp_n", 5),
                         I("cp_flag")], cp)
    write_dbf("st.dbf", [I("st_id"), T("st_name", 40), I("st_type"), R("st_xc"), R("st_yc")],
              [[1, "culvert", 12, 0, 0]])
    write_dbf("cl.dbf", [I("cl_id"), I("cl_stid"), I("cl_type"), I("cl_inlet"), R("cl_ke"), R("cl_mann", 5),
                         I("cl_nbarrel"), R("cl_length"), R("cl_rise"), R("cl_span"), R("cl_zoutlet"),
                         R("cl_zinlet"), R("cl_extra1"), R("cl_extra2")],
              [[1, 1, 8, 1, 0.5, 0.013, 2, 20, 2, 3, bed[m + 1], bed[m - 1], 0, 0]])
    if sediment:
        write_dbf("sb.dbf", [I("sb_id"), R("sb_poros"), R("sb_x2"), R("sb_x3"), I("sb_bedexch"),
                             I("sb_x5"), I("sb_x6"), R("sb_x7"), R("sb_x8"), R("sb_x9"), I("sb_sgmc"),
                             I("sb_sglob"), I("sb_sgrob")], [[1, 0.4, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1]])
        write_dbf("sd.dbf", [I("sd_id"), R("sd_diam", 5), R("sd_dlow", 5), R("sd_dupp", 5), R("sd_spgr")],
                  [[1, 0.5, 0.25, 1.0, 2.65], [2, 2.0, 1.0, 4.0, 2.65], [3, 8.0, 4.0, 16.0, 2.65]])
        write_dbf("sg.dbf", [I("sg_id"), I("sg_grid"), I("sg_class"), R("sg_frct", 5)],
                  [[1, 1, 1, 0.3], [2, 1, 2, 0.4], [3, 1, 3, 0.3]])

    with open("baseflow.txt", "w") as f:
        f.write("# unused, unused, records\n1\n1\n2\n1 1.0\n2 0.6\n")
    # Hydrographs: node, baseflow, peak.
    hyd = [(1, 1.0, 45.0), (a + 1, 0.6, 30.0), (J + 2, 0.0, 4.0)]
    sets = []
    for minute in range(0, 181, 5):
        share = minute / 60.0 if minute <= 60 else (180 - minute) / 120.0
        lines = []
        for node, base, peak in hyd:
            q = base + (peak - base) * share
            feed = "".join(f" {f * 2e-4 * q:.7f}" for f in (0.3, 0.4, 0.3)) if sediment else ""
            lines.append(f"{node} {q:.4f}{feed}\n")
        sets.append(f"{minute}\n" + "".join(lines))
    with open("bc.txt", "w") as f:
        f.write(f"3\n2\n1\n2004 4 20 6 0 0\n{len(hyd)}\n{3 if sediment else 0}\n2 1 1\n180\n0\n0\n"
                + "".join(sets))

    run = {1: "KVL_RUN_IC_AND_SIMUL", 2: "KVL_RUN_SIMULATION"}[runtype]
    with open("p.prj", "w") as f:
        f.write(f"""PROJECT_BASENAME$network
KVL_RUN_TYPE${run}
KVL_RUN_WAVE$KVL_RUN_WAVE_{wave}
KVL_RUN_TIMESTEP_SECONDS$30
KVL_RUN_NUM_STORMEVENTS$1
KVL_ND_FILE_NAME$nd.dbf
KVL_RC_FILE_NAME$rc.dbf
KVL_LK_FILE_NAME$lk.dbf
KVL_CH_FILE_NAME$ch.dbf
KVL_CS_FILE_NAME$cs.dbf
KVL_CP_FILE_NAME$cp.dbf
KVL_ST_FILE_NAME$st.dbf
KVL_CL_FILE_NAME$cl.dbf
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
        f.write(output_lines(options, n, sediment))
        if sediment:
            f.write("""KVL_SB_FILE_NAME$sb.dbf
KVL_SD_FILE_NAME$sd.dbf
KVL_SG_FILE_NAME$sg.dbf
KVL_RUN_SEDIMENT$KVL_RUN_SEDIM_ENABLED
KVL_SED_EQUATION$4
""")


if __name__ == "__main__":
    main()
