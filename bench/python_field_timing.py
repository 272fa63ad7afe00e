#!/usr/bin/env python3
"""Times whole calls of the Python module side by side: one long course at 1 and 4 threads, a
delay against none, and the newer functions (match_counts, multiscale_entropy,
cross_sample_entropy) against the Python loops over the older ones that they replace. Checks
first that each pair of calls gives the same bits (the cross-sample loop: the same estimate from
its counts; the delay, which measures something else: the same bits on 4 threads as on 1).

Usage: PYTHONPATH=build/release/python taskset -c 4-7 /usr/bin/python3 bench/python_field_timing.py [REPEATS [WORD]]

With WORD, only the calls whose names hold it (such as delay, or several words with commas:
threads,match,multiscale,cross) are checked and timed.

Run on 4 cores (taskset) so that threads=4 has them; the module never starts more threads than
the process may use cores. The calls go in rounds, one of each per round; prints the median
times and the median of the rounds' ratios as a Markdown table.
"""

import os
import sys
import time
import warnings

import numpy as np

import nquillet
from timing_courses import ar1  # beside this script

REPEATS = int(sys.argv[1]) if len(sys.argv) > 1 else 9
ONLY = sys.argv[2].split(",") if len(sys.argv) > 2 else [""]
# Coarse-grained courses of fewer than 100 samples, in both ways of measuring them alike.
warnings.filterwarnings("ignore", message="courses of .* samples are short")


def coarse_grained(x, tau, offset):
    """The module's coarse-graining in NumPy: each window summed in double in sample order,
    divided by tau, rounded once."""
    length = (x.shape[-1] - offset) // tau
    total = np.zeros(x.shape[:-1] + (length,))
    for k in range(tau):
        total += x[..., offset + k : offset + k + length * tau : tau]
    return (total / tau).astype(np.float32)


def multiscale_loop(x, taus, composite):
    """Coarse-graining in NumPy and one sample_entropy call per scale (and offset)."""
    sd = x.astype(np.float64).std(axis=-1).astype(np.float32)  # the original courses' scale values
    out = np.empty(x.shape[:-1] + (len(taus),), dtype=np.float32)
    for column, tau in enumerate(taus):
        offsets = range(tau) if composite else range(1)
        total = np.zeros(x.shape[:-1])
        for offset in offsets:
            total += nquillet.sample_entropy(coarse_grained(x, tau, offset), scale=sd).astype(np.float64)
        out[..., column] = (total / len(offsets)).astype(np.float32)
    return out


def cross_loop(x, y, m, tol):
    """Cross-sample entropy's counts in NumPy: one template of x against every template of y
    at a time, float32 differences."""
    n_x, n_y = len(x) - m, len(y) - m
    ys = np.lib.stride_tricks.sliding_window_view(y, m + 1)[:n_y]
    b = a = 0
    for i in range(n_x):
        d = np.abs(ys - x[i : i + m + 1])
        dm = d[:, :m].max(axis=1)
        b += int(np.count_nonzero(dm <= tol))
        a += int(np.count_nonzero(np.maximum(dm, d[:, m]) <= tol))
    return b, a


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def same(a, b):
    return np.asarray(a).tobytes() == np.asarray(b).tobytes()


def main():
    long5 = ar1(1, 10**5, 0.6, 1)[0]
    long6 = ar1(1, 10**6, 0.6, 2)[0]
    epochs = ar1(2000, 200, 0.6, 3)
    tol = float(0.2 * epochs.std())
    mse_courses = ar1(50, 1000, 0.6, 4)
    taus = list(range(1, 11))
    beats = ar1(1, 20_000, 0.9, 6)[0]  # one long heart-rate-like course
    beat_taus = list(range(1, 21))
    heart, breath = ar1(2, 2000, 0.6, 5)
    breath = (0.7 * heart + 0.3 * breath).astype(np.float32)

    def counts_check():
        counts = nquillet.match_counts(epochs, tolerance=tol)
        with np.errstate(all="ignore"):
            ratio = counts.pairs_m.astype(np.float32) / counts.pairs_m1.astype(np.float32)
            from_counts = np.log(ratio.astype(np.float64)).astype(np.float32)
        return same(from_counts, np.array([nquillet.sample_entropy(e, tolerance=tol) for e in epochs]))

    def cross_check():
        b, a = cross_loop(heart, breath, 2, np.float32(0.2))
        cross = np.float32(np.log(np.float64(np.float32(b) / np.float32(a))))
        return same(nquillet.cross_sample_entropy(heart, breath, tolerance=0.2), cross)

    # (name, call, baseline name, baseline call, check that both give the same bits)
    pairs = [
        ("`sample_entropy(x, threads=4)`, 10^5 samples", lambda: nquillet.sample_entropy(long5, threads=4),
         "`sample_entropy(x)`, 10^5 samples", lambda: nquillet.sample_entropy(long5),
         lambda: same(nquillet.sample_entropy(long5, threads=4), nquillet.sample_entropy(long5))),
        ("`sample_entropy(x, threads=4)`, 10^6 samples", lambda: nquillet.sample_entropy(long6, threads=4),
         "`sample_entropy(x)`, 10^6 samples", lambda: nquillet.sample_entropy(long6),
         lambda: same(nquillet.sample_entropy(long6, threads=4), nquillet.sample_entropy(long6))),
        # Not the same estimate: what a delay costs. Checked across threads instead.
        ("`sample_entropy(x, delay=2)`, 10^5 samples", lambda: nquillet.sample_entropy(long5, delay=2),
         "`sample_entropy(x)`, 10^5 samples", lambda: nquillet.sample_entropy(long5),
         lambda: same(nquillet.sample_entropy(long5, delay=2, threads=4), nquillet.sample_entropy(long5, delay=2))),
        ("`match_counts(epochs, tolerance=tol)`", lambda: nquillet.match_counts(epochs, tolerance=tol),
         "`[sample_entropy(e, tolerance=tol) for e in epochs]`",
         lambda: [nquillet.sample_entropy(e, tolerance=tol) for e in epochs], counts_check),
        ("`multiscale_entropy(x, scales=range(1, 11))`",
         lambda: nquillet.multiscale_entropy(mse_courses, scales=taus),
         "NumPy coarse-graining + `sample_entropy` per scale", lambda: multiscale_loop(mse_courses, taus, False),
         lambda: same(nquillet.multiscale_entropy(mse_courses, scales=taus), multiscale_loop(mse_courses, taus, False))),
        ("`multiscale_entropy(x, scales=range(1, 11), method=\"composite\")`",
         lambda: nquillet.multiscale_entropy(mse_courses, scales=taus, method="composite"),
         "NumPy coarse-graining + `sample_entropy` per scale and offset",
         lambda: multiscale_loop(mse_courses, taus, True),
         lambda: same(nquillet.multiscale_entropy(mse_courses, scales=taus, method="composite"),
                      multiscale_loop(mse_courses, taus, True))),
        ("`multiscale_entropy(beats, scales=range(1, 21), method=\"composite\")`, 20 000 samples",
         lambda: nquillet.multiscale_entropy(beats, scales=beat_taus, method="composite"),
         "NumPy coarse-graining + `sample_entropy` per scale and offset",
         lambda: multiscale_loop(beats, beat_taus, True),
         lambda: same(nquillet.multiscale_entropy(beats, scales=beat_taus, method="composite"),
                      multiscale_loop(beats, beat_taus, True))),
        ("`cross_sample_entropy(x, y, tolerance=0.2)`",
         lambda: nquillet.cross_sample_entropy(heart, breath, tolerance=0.2),
         "NumPy, one x template against all of y's at a time", lambda: cross_loop(heart, breath, 2, np.float32(0.2)),
         cross_check),
    ]
    pairs = [pair for pair in pairs if any(word in pair[0] for word in ONLY)]
    # Every pair gives the same bits before anything is timed.
    for name, _, against, _, check in pairs:
        if not check():
            sys.exit(f"{name} and {against} differ")

    load_before = os.getloadavg()
    times = [([], []) for _ in pairs]
    for _ in range(REPEATS):
        for (_, call, _, baseline, _), (mine, theirs) in zip(pairs, times):
            # Side by side, alternating, so that a change in the machine's load falls on both.
            theirs.append(timed(baseline))
            mine.append(timed(call))
    load_after = os.getloadavg()

    print(f"kernel {nquillet._nquillet.kernel}, {len(os.sched_getaffinity(0))} of {os.cpu_count()} cores, "
          f"load average {load_before[0]:.1f} before and {load_after[0]:.1f} after, median of {REPEATS}")
    print()
    print("| call | median | against | its median | speed-up (median of the rounds' ratios) |")
    print("|---|---|---|---|---|")
    for (name, _, against, _, _), (mine, theirs) in zip(pairs, times):
        ratio = np.median(np.array(theirs) / np.array(mine))
        print(f"| {name} | {np.median(mine):.4f} s | {against} | {np.median(theirs):.4f} s | {ratio:.3g}× |")


if __name__ == "__main__":
    main()
