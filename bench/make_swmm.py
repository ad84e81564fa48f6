#!/usr/bin/env python3
"""Writes the korvel channel project in the current directory as an EPA SWMM 5
input file, for side-by-side runs of the two models.

    python3 make_swmm.py STEP HOURS REPORT_STEP [NODE ...] > channel.inp

Reads the project that make_prismatic.py wrote (a single channel without
structures): nd.dbf, rc.dbf, cs.dbf and cp.dbf for the network, bc.txt for
the inflow hydrograph at the source (a type-3 file of one event) and ic.txt
for the initial state (a depth and a discharge at every node, as korvel's
adjustment period left them). Every node becomes a junction at its bed level
(the outlet an outfall at normal depth), every reach a conduit of the same
length carrying the section of its upstream node as an irregular transect
(stations and elevations of the section's points, bank stations at the
bank points, the Manning n of the two overbanks and the main channel), at
the same initial depth and discharge. SWMM routes by the dynamic wave at a
fixed STEP in seconds for HOURS hours from the event's start and reports
every REPORT_STEP seconds the nodes named (by korvel node number) in the
report file. Standard library only.
"""

import datetime
import struct
import sys


def read_dbf(path):
    """The records of a dBASE III table as dictionaries of numbers (text
    fields as text), deleted records left out."""
    with open(path, "rb") as f:
        data = f.read()
    nrec, header_len, record_len = struct.unpack("<IHH", data[4:12])
    fields = []
    at = 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode().lower()
        fields.append((name, chr(data[at + 11]), data[at + 16]))
        at += 32
    rows = []
    for r in range(nrec):
        rec = data[header_len + r * record_len:header_len + (r + 1) * record_len]
        if rec[:1] == b"*":
            continue
        row, pos = {}, 1
        for name, kind, width in fields:
            text = rec[pos:pos + width].decode().strip()
            row[name] = float(text) if kind in "NF" and text else text
            pos += width
        rows.append(row)
    return rows


def read_inflow(path):
    """Start date and the (minute, discharge) sets of the one hydrograph of a
    type-3 inflow file."""
    lines = [l.strip() for l in open(path) if l.strip() and not l.startswith("#")]
    if lines[0] != "3":
        sys.exit("make_swmm: bc.txt is not an inflow file of type 3")
    year, month, day = (int(x) for x in lines[3].split()[:3])
    sets = []
    for i in range(10, len(lines) - 1, 2):
        sets.append((float(lines[i]), float(lines[i + 1].split()[1])))
    return datetime.datetime(year, month, day), sets


def main():
    step, hours, report = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    reported = [int(x) for x in sys.argv[4:]]
    nodes = {int(r["nd_id"]): r for r in read_dbf("nd.dbf")}
    reaches = read_dbf("rc.dbf")
    sections = {int(r["cs_id"]): r for r in read_dbf("cs.dbf")}
    points = {}
    for p in read_dbf("cp.dbf"):
        points.setdefault(int(p["cp_csid"]), []).append(p)
    if any(int(r["nd_csid"]) < 1 for r in nodes.values()):
        sys.exit("make_swmm: a node without a section (a structure) has no SWMM counterpart here")
    initial = {}
    for line in open("ic.txt").read().split("\n")[2:]:
        if line.split():
            k, depth, q = line.split()
            initial[int(k)] = (float(depth), float(q))
    start, sets = read_inflow("bc.txt")
    end = start + datetime.timedelta(hours=hours)

    def shape(k):
        """The section of node k: bed level and its points in order."""
        cs = sections[int(nodes[k]["nd_csid"])]
        pts = sorted(points[int(cs["cs_id"])], key=lambda p: p["cp_ptno"])
        return cs, pts, min(p["cp_z"] for p in pts)

    out = ["[TITLE]", "korvel prismatic channel, converted by bench/make_swmm.py", "", "[OPTIONS]"]
    options = [
        ("FLOW_UNITS", "CMS"), ("INFILTRATION", "HORTON"), ("FLOW_ROUTING", "DYNWAVE"),
        ("LINK_OFFSETS", "DEPTH"), ("START_DATE", start.strftime("%m/%d/%Y")),
        ("START_TIME", start.strftime("%H:%M:%S")), ("REPORT_START_DATE", start.strftime("%m/%d/%Y")),
        ("REPORT_START_TIME", start.strftime("%H:%M:%S")), ("END_DATE", end.strftime("%m/%d/%Y")),
        ("END_TIME", end.strftime("%H:%M:%S")), ("REPORT_STEP", str(datetime.timedelta(seconds=report))),
        ("WET_STEP", "00:05:00"), ("DRY_STEP", "00:05:00"), ("ROUTING_STEP", f"{step:g}"),
        ("VARIABLE_STEP", "0"), ("ALLOW_PONDING", "NO"), ("SKIP_STEADY_STATE", "NO"),
        ("INERTIAL_DAMPING", "PARTIAL"), ("NORMAL_FLOW_LIMITED", "BOTH"), ("THREADS", "1"),
    ]
    out += [f"{k:<20} {v}" for k, v in options]

    out += ["", "[JUNCTIONS]", ";;name elevation max_depth init_depth sur_depth ponded_area"]
    outfalls = []
    for k in sorted(nodes):
        bed = shape(k)[2]
        if int(nodes[k]["nd_type"]) == 9:
            outfalls.append(f"N{k} {bed:.4f} NORMAL NO")
        else:
            out.append(f"N{k} {bed:.4f} 0 {initial[k][0]:.4f} 0 0")
    out += ["", "[OUTFALLS]", ";;name elevation type gated"] + outfalls

    # One transect per distinct section shape (points relative to the bed).
    transects, of_node = {}, {}
    for k in sorted(nodes):
        cs, pts, bed = shape(k)
        ptno = {int(p["cp_ptno"]): p for p in pts}
        key = (tuple((p["cp_w"], round(p["cp_z"] - bed, 6), p["cp_n"]) for p in pts),
               int(cs["cs_lbank"]), int(cs["cs_rbank"]))
        if key not in transects:
            transects[key] = (f"T{len(transects) + 1}", ptno[int(cs["cs_lbank"])]["cp_w"],
                              ptno[int(cs["cs_rbank"])]["cp_w"],
                              ptno[1]["cp_n"], ptno[int(cs["cs_rbank"])]["cp_n"],
                              ptno[int(cs["cs_lbank"])]["cp_n"])
        of_node[k] = transects[key]

    out += ["", "[CONDUITS]", ";;name from to length roughness in_offset out_offset init_flow"]
    for r in sorted(reaches, key=lambda r: r["rc_id"]):
        up, down = int(r["rc_ndusid"]), int(r["rc_nddsid"])
        out.append(f"C{up} N{up} N{down} {r['rc_length']:.3f} {of_node[up][5]:.4f} 0 0 {initial[up][1]:.4f}")
    out += ["", "[XSECTIONS]", ";;link shape transect"]
    for r in sorted(reaches, key=lambda r: r["rc_id"]):
        up = int(r["rc_ndusid"])
        out.append(f"C{up} IRREGULAR {of_node[up][0]} 0 0 0 1")
    out += ["", "[TRANSECTS]"]
    for key, (name, left, right, n_left, n_right, n_main) in transects.items():
        out.append(f"NC {n_left:.4f} {n_right:.4f} {n_main:.4f}")
        out.append(f"X1 {name} {len(key[0])} {left:g} {right:g} 0 0 0 0 0")
        out.append("GR " + " ".join(f"{z:g} {w:g}" for w, z, _ in key[0]))

    source = next(k for k in sorted(nodes) if int(nodes[k]["nd_type"]) == 0)
    out += ["", "[INFLOWS]", ";;node constituent series type mfactor sfactor",
            f"N{source} FLOW HYDROGRAPH FLOW 1.0 1.0", "", "[TIMESERIES]"]
    for minute, q in sets:
        out.append(f"HYDROGRAPH {int(minute) // 60}:{int(minute) % 60:02d} {q:.4f}")

    out += ["", "[REPORT]", "INPUT NO", "CONTROLS NO", "SUBCATCHMENTS NONE",
            "NODES " + (" ".join(f"N{k}" for k in reported) if reported else "NONE"), "LINKS NONE", ""]
    print("\n".join(out))


if __name__ == "__main__":
    main()
