"""An array that another thread writes while it is measured may give any number, never a crash."""

import subprocess
import sys

from conftest import needs_fast_kernel

# Run in an interpreter of its own, so that a crash is this test's failure and not the suite's end.
WRITER = r"""
import threading
import numpy as np
import nquillet

rng = np.random.default_rng(5)
for fill in (np.nan, 0.5, np.inf):
    x = rng.standard_normal((4, 60000)).astype(np.float32)
    done = threading.Event()

    def write():
        spots = np.random.default_rng(6)
        while not done.is_set():
            where = spots.integers(0, x.size, 2000)
            x.flat[where] = fill
            x.flat[where] = spots.standard_normal(2000)

    writer = threading.Thread(target=write)
    writer.start()
    try:
        for threads in (1, 4, 1, 4):
            nquillet.entropy(x, threads=threads, nan_policy="omit")
            nquillet.entropy(x, threads=threads, nan_policy="propagate")
    finally:
        done.set()
        writer.join()
print("done")
"""


@needs_fast_kernel
def test_another_thread_writing_the_input_crashes_nothing():
    done = subprocess.run([sys.executable, "-c", WRITER], capture_output=True, text=True, timeout=240)
    assert done.returncode == 0 and done.stdout == "done\n", (done.returncode, done.stderr[-2000:])
