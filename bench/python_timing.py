#!/usr/bin/env python3
"""Times the Python module against nQuillet on the same courses, side by side, and the module on
several threads against one; checks first that all of them give the tool's result bits.

Usage: PYTHONPATH=build/release/python /usr/bin/python3 bench/python_timing.py [REPEATS] [BUILD]

The courses: 5000 AR(1) courses (phi = 0.6, fMRI-like) of 600 samples, float32, m = 2, r = 0.2,
scale "sd". The tool is timed as a whole run on the same data as a file (the module's import
excluded, its conversions and scale values included). The runs go in rounds, one of each per
round; prints the median times and the median of the rounds' ratios as a Markdown table.
"""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import nquillet
from timing_courses import ar1  # beside this script

REPEATS = int(sys.argv[1]) if len(sys.argv) > 1 else 9
BUILD = Path(sys.argv[2] if len(sys.argv) > 2 else "build/release")
TOOL = BUILD / "nQuillet"
THREADS = [1, 2, 4, 8]


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def main():
    courses = ar1(5000, 600, 0.6, 1)
    with tempfile.TemporaryDirectory() as scratch:
        tc, res = Path(scratch) / "a.tc", Path(scratch) / "a.res"
        nquillet.write_time_courses(tc, courses)
        command = [str(TOOL), "-i", str(tc), "-o", str(res)]

        def run_tool():
            subprocess.run(command, check=True, stdin=subprocess.DEVNULL)

        run_tool()
        expected = nquillet.read_results(res)
        for k in THREADS:
            sampen, apen = nquillet.entropy(courses, threads=k)
            if sampen.tobytes() != expected["sample_entropy"].tobytes() or (
                apen.tobytes() != expected["approximate_entropy"].tobytes()
            ):
                sys.exit(f"threads={k}: the module's results differ from the tool's")

        load_before = os.getloadavg()
        tool_times, module_times = [], []
        thread_times = {k: [] for k in THREADS}
        for _ in range(REPEATS):
            # Interleaved, so that a change in the machine's load falls on all of them alike.
            tool_times.append(timed(run_tool))
            module_times.append(timed(lambda: nquillet.entropy(courses)))
            for k in THREADS:
                thread_times[k].append(timed(lambda: nquillet.entropy(courses, threads=k)))
        load_after = os.getloadavg()

    # Ratios are taken within each round, whose runs ran side by side, and their median quoted.
    tool, module = np.median(tool_times), np.median(module_times)
    module_ratio = np.median(np.array(module_times) / np.array(tool_times))
    print(f"kernel {nquillet._nquillet.kernel}, {os.cpu_count()} cores, load average "
          f"{load_before[0]:.1f} before and {load_after[0]:.1f} after, median of {REPEATS}")
    print()
    print("| run | median | ratio (median of the rounds') | target |")
    print("|---|---|---|---|")
    print(f"| `nQuillet -i a.tc -o a.res` (whole run) | {tool:.3f} s | 1 | |")
    print(f"| `nquillet.entropy(x)` | {module:.3f} s | {module_ratio:.2f}× the tool | ≤ 1.2× |")
    one = np.array(thread_times[1])
    for k in THREADS[1:]:
        speedup = np.median(one / np.array(thread_times[k]))
        print(f"| `nquillet.entropy(x, threads={k})` | {np.median(thread_times[k]):.3f} s | "
              f"{speedup:.2f}× faster than 1 thread | ≥ {0.7 * k:.1f}× |")

if __name__ == "__main__":
    main()
