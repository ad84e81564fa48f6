#!/usr/bin/env python3
"""Compares discharge hydrographs of korvel and EPA SWMM 5 runs of the same
channel, node by node.

    python3 hydrographs.py NODE[,NODE...] LABEL=RUN ... [-- LABEL:REF ...]

A RUN is korvel's time-series file prefix (a folder and prefix such as
k60/out: the files <prefix>_ts-<node>.txt of the storm event, hydrograph 1)
or SWMM's binary results file (a name ending in .out, whose reported nodes
are N<node>, discharge as the node's total inflow). For every node the
peak discharge of each run and its time are printed, and after "--" the
differences of pairs LABEL:REF (the largest and the root-mean-square
difference of the discharge over the times both runs report, and the
differences of the peaks and their times). Standard library only.
"""

import math
import struct
import sys

# SWMM 5 results file: closing records (offsets of the names, properties and
# results, the period count, an error code and the magic number), and per
# period a date and, per reported node, its variables, of which the fifth is
# the total inflow.
SWMM_MAGIC = 516114522
NODE_VARS_BEFORE_POLLUTANTS = 6
TOTAL_INFLOW = 4


def swmm_series(path, nodes):
    """{node: [(minutes from the start, discharge)]} from a SWMM results file."""
    with open(path, "rb") as f:
        data = f.read()
    head = struct.unpack("<7i", data[:28])
    tail = struct.unpack("<6i", data[-24:])
    if head[0] != SWMM_MAGIC or tail[5] != SWMM_MAGIC or tail[4] != 0:
        sys.exit(f"hydrographs: {path} is no complete SWMM results file")
    nsub, nnode, nlink, npoll = head[3:7]
    off_ids, _, off_results, nperiods = tail[:4]
    names, at = [], off_ids
    for _ in range(nsub + nnode):
        (n,) = struct.unpack("<i", data[at:at + 4])
        names.append(data[at + 4:at + 4 + n].decode())
        at += 4 + n
    node_names = names[nsub:]
    period = (len(data) - 24 - off_results) // nperiods
    node_vars = NODE_VARS_BEFORE_POLLUTANTS + npoll
    if nsub != 0 or nlink != 0:
        sys.exit(f"hydrographs: {path} reports subcatchments or links; report nodes only")
    start, _ = struct.unpack("<di", data[off_results - 12:off_results])
    series = {}
    for node in nodes:
        if f"N{node}" not in node_names:
            sys.exit(f"hydrographs: {path} does not report node N{node}")
        i = node_names.index(f"N{node}")
        s = []
        for p in range(nperiods):
            base = off_results + p * period
            (date,) = struct.unpack("<d", data[base:base + 8])
            (q,) = struct.unpack("<f", data[base + 8 + 4 * (i * node_vars + TOTAL_INFLOW):][:4])
            s.append((round((date - start) * 1440.0, 3), q))
        series[node] = s
    return series


def korvel_series(prefix, nodes):
    """{node: [(minutes from the event's start, discharge)]} from korvel's
    time-series files."""
    series = {}
    for node in nodes:
        path = f"{prefix}_ts-{node}.txt"
        with open(path) as f:
            head = f.readline().lstrip("# ").rstrip("\n").split("\t")
            col_time, col_q = head.index("Sim_Time"), head.index("Discharge")
            s = []
            for line in f:
                v = line.split("\t")
                if v[0] == "1":
                    s.append((round(float(v[col_time]) / 60.0, 3), float(v[col_q])))
        series[node] = s
    return series


def peak(s):
    t, q = max(((t, q) for t, q in s), key=lambda x: (x[1], -x[0]))
    return q, t


def main():
    args = sys.argv[1:]
    nodes = [int(x) for x in args[0].split(",")]
    runs, pairs, after = {}, [], False
    for a in args[1:]:
        if a == "--":
            after = True
        elif after:
            pairs.append(tuple(a.split(":")))
        else:
            label, path = a.split("=", 1)
            runs[label] = swmm_series(path, nodes) if path.endswith(".out") else korvel_series(path, nodes)
    width = max(len(l) for l in runs)
    for node in nodes:
        print(f"  node {node}:")
        for label, series in runs.items():
            q, t = peak(series[node])
            print(f"    {label:<{width}}  peak {q:9.4f} m3/s at {t:7.1f} min")
        for a, b in pairs:
            sa, sb = dict(runs[a][node]), dict(runs[b][node])
            common = sorted(set(sa) & set(sb))
            if not common:
                print(f"    {a} against {b}: no common times")
                continue
            d = [sa[t] - sb[t] for t in common]
            qa, ta = peak(runs[a][node])
            qb, tb = peak(runs[b][node])
            print(f"    {a} against {b}: peak {qa - qb:+8.4f} m3/s ({100 * (qa - qb) / qb:+.2f} %), "
                  f"its time {ta - tb:+6.1f} min; hydrograph max |dQ| {max(abs(x) for x in d):7.4f}, "
                  f"rms {math.sqrt(sum(x * x for x in d) / len(d)):7.4f} m3/s over {len(common)} times")


if __name__ == "__main__":
    main()
