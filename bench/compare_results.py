#!/usr/bin/env python3
"""Compares two trees of korvel results within the tolerances of a change
that alters the numbers but not the model: discharges within a relative
5e-4, stages (and every other level) within 1 mm. Standard library only.

    python3 compare_results.py REF CUR [--reversals]

Every file of REF must be in CUR. Files equal byte for byte pass. Result
text files (out_*.txt, BASEFLOW.TXT), the text initial-conditions file and
the unformatted one (ic.txt, ic.bin) are compared value by value, each
column by its header name:

  discharge  Discharge, Max_Disch_Hydr, the discharge of ic.*:
             |a - b| <= 5e-4 max(|a|, |b|) + half a unit of the printed
             last digit
  level      Stage, Max_Stage_Hydr, Thalweg, Z_Coord and the depth of
             ic.*: |a - b| <= 0.001 m + half a printed unit
  other      every other column: the largest difference is reported,
             relative where the values are not small, and not judged

Any other file must be the same apart from its numbers (the same words and
the same count of values on every line); its numbers are not judged. With
--reversals, each time series (out_ts-*.txt) of CUR also reports how often
its discharge turns from rising to falling or back by more than the
printed rounding. Exit status 0 when every judged value is within its
tolerance.
"""

import math
import os
import re
import struct
import sys

DISCHARGE = {"Discharge", "Max_Disch_Hydr"}
LEVEL = {"Stage", "Max_Stage_Hydr", "Thalweg", "Z_Coord", "depth"}
REL_Q = 5e-4
ABS_Z = 0.001

NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def half_unit(text):
    """Half a unit of the last printed digit of a number as written."""
    mant = text.lower().split("e")[0]
    exp = int(text.lower().split("e")[1]) if "e" in text.lower() else 0
    decimals = len(mant.split(".")[1]) if "." in mant else 0
    return 0.5 * 10.0 ** (exp - decimals)


class Worst:
    """The largest difference met per (kind, column), with where."""

    def __init__(self):
        self.cols = {}
        self.failures = []

    def note(self, kind, col, diff, rel, where):
        key = (kind, col)
        best = self.cols.get(key)
        if best is None or diff > best[0]:
            self.cols[key] = (diff, rel, where)

    def fail(self, text):
        self.failures.append(text)


def judge(worst, col, ta, tb, where):
    a, b = float(ta), float(tb)
    if math.isnan(a) or math.isnan(b):
        if not (math.isnan(a) and math.isnan(b)):
            worst.fail(f"{where} {col}: {ta} against {tb}")
        return
    diff = abs(a - b)
    scale = max(abs(a), abs(b))
    rel = diff / scale if scale > 0 else 0.0
    rounding = max(half_unit(ta), half_unit(tb))
    if col in DISCHARGE:
        worst.note("discharge", col, rel, diff, where)
        if diff > REL_Q * scale + rounding:
            worst.fail(f"{where} {col}: {ta} against {tb} (relative {rel:.2e})")
    elif col in LEVEL:
        worst.note("level", col, diff, rel, where)
        if diff > ABS_Z + rounding:
            worst.fail(f"{where} {col}: {ta} against {tb} ({diff * 1000:.2f} mm)")
    else:
        worst.note("other", col, rel if scale > 1e-3 else diff, diff, where)


def columns_of(line):
    return line.lstrip("#").split()


def compare_result_text(path, a, b, worst):
    """Result text files: headers (# ...) name the columns of the data lines
    with as many values."""
    la, lb = a.splitlines(), b.splitlines()
    if len(la) != len(lb):
        worst.fail(f"{path}: {len(la)} lines against {len(lb)}")
        return
    headers = {}
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if x.startswith("#") or y.startswith("#"):
            if x != y:
                worst.fail(f"{path}:{n}: header differs")
            cols = columns_of(x)
            headers[len(cols)] = cols
            continue
        fx, fy = x.split(), y.split()
        if len(fx) != len(fy):
            worst.fail(f"{path}:{n}: {len(fx)} values against {len(fy)}")
            continue
        cols = headers.get(len(fx), [f"column {i + 1}" for i in range(len(fx))])
        for col, tx, ty in zip(cols, fx, fy):
            if tx != ty:
                judge(worst, col, tx, ty, f"{path}:{n}")


def compare_ic_text(path, a, b, worst):
    la, lb = a.split(), b.split()
    if len(la) != len(lb) or la[:2] != lb[:2]:
        worst.fail(f"{path}: different layout")
        return
    for i in range(2, len(la), 3):
        for col, tx, ty in zip(("node", "depth", "Discharge"), la[i:i + 3], lb[i:i + 3]):
            if tx != ty:
                judge(worst, col, tx, ty, f"{path} node {la[i]}")


def compare_ic_bin(path, a, b, worst):
    def records(data):
        out, pos = [], 0
        while pos < len(data):
            (size,) = struct.unpack_from("<i", data, pos)
            out.append(data[pos + 4:pos + 4 + size])
            pos += size + 8
        return out

    ra, rb = records(a), records(b)
    if len(ra) != 3 or len(rb) != 3 or ra[:2] != rb[:2] or len(ra[2]) != len(rb[2]):
        worst.fail(f"{path}: different layout")
        return
    for i in range(0, len(ra[2]), 12):
        na, da, qa = struct.unpack_from("<iff", ra[2], i)
        nb, db, qb = struct.unpack_from("<iff", rb[2], i)
        if na != nb:
            worst.fail(f"{path}: node {na} against {nb}")
            continue
        judge(worst, "depth", repr(da), repr(db), f"{path} node {na}")
        judge(worst, "Discharge", repr(qa), repr(qb), f"{path} node {na}")


def compare_other(path, a, b, worst):
    la, lb = a.splitlines(), b.splitlines()
    if len(la) != len(lb):
        worst.fail(f"{path}: {len(la)} lines against {len(lb)}")
        return
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if NUMBER.sub("#", x) != NUMBER.sub("#", y):
            worst.fail(f"{path}:{n}: {x.strip()!r} against {y.strip()!r}")


def reversals(text):
    """Turns of trend of the discharge of a time series beyond rounding."""
    lines = text.splitlines()
    cols = columns_of(lines[0])
    if "Discharge" not in cols:
        return None
    k = cols.index("Discharge")
    values = [row.split()[k] for row in lines[1:] if row and not row.startswith("#")]
    count, trend, last = 0, 0, None
    for tv in values[1:] if len(values) > 1 else []:
        v = float(tv)
        if last is None:
            last = (float(values[0]), half_unit(values[0]))
        step = v - last[0]
        if abs(step) <= last[1] + half_unit(tv):
            continue  # within the printed rounding: no trend
        sign = 1 if step > 0 else -1
        if trend and sign != trend:
            count += 1
        trend, last = sign, (v, half_unit(tv))
    return count


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        print(__doc__)
        return 2
    ref, cur = args
    worst = Worst()
    files = 0
    for root, _, names in os.walk(ref):
        for name in sorted(names):
            pa = os.path.join(root, name)
            rel = os.path.relpath(pa, ref)
            pb = os.path.join(cur, rel)
            if not os.path.exists(pb):
                worst.fail(f"{rel}: missing")
                continue
            files += 1
            a, b = open(pa, "rb").read(), open(pb, "rb").read()
            if a == b:
                continue
            if name == "ic.bin":
                compare_ic_bin(rel, a, b, worst)
            elif name == "ic.txt":
                compare_ic_text(rel, a.decode(), b.decode(), worst)
            elif name.startswith("out_") or name == "BASEFLOW.TXT":
                compare_result_text(rel, a.decode(), b.decode(), worst)
            else:
                compare_other(rel, a.decode(errors="replace"), b.decode(errors="replace"), worst)
            if "--reversals" in sys.argv and name.startswith("out_ts-"):
                print(f"reversals {rel}: {reversals(b.decode())} (reference {reversals(a.decode())})")
    for (kind, col), (diff, other, where) in sorted(worst.cols.items()):
        if kind == "discharge":
            print(f"{kind:9} {col:16} largest relative difference {diff:.2e} at {where}")
        elif kind == "level":
            print(f"{kind:9} {col:16} largest difference {diff * 1000:.3f} mm at {where}")
        else:
            print(f"{kind:9} {col:16} largest difference {diff:.2e} at {where}")
    for f in worst.failures[:40]:
        print("OUTSIDE", f)
    if len(worst.failures) > 40:
        print(f"... and {len(worst.failures) - 40} more")
    print(f"{files} files compared, {len(worst.failures)} outside the tolerances")
    return 1 if worst.failures else 0


if __name__ == "__main__":
    sys.exit(main())
