#!/usr/bin/env python3
"""Runs a command and prints its wall time, its CPU time (user + system of
the process, to the microsecond) and the system part, in seconds.

    python3 cpu_time.py CONSOLE COMMAND [ARGUMENT ...]

The command's standard output and error go to the file CONSOLE. Exit status
1 when the command fails. Standard library only.
"""

import os
import subprocess
import sys
import time


def main():
    with open(sys.argv[1], "w") as out:
        start = time.perf_counter()
        p = subprocess.Popen(sys.argv[2:], stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(1)
    print(f"{wall:.6f} {usage.ru_utime + usage.ru_stime:.6f} {usage.ru_stime:.6f}")


if __name__ == "__main__":
    main()
