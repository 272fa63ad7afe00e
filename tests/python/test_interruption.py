"""Ctrl-C during a long measurement raises KeyboardInterrupt within about a second."""

import os
import signal
import subprocess
import sys
import time

import pytest
from conftest import needs_fast_kernel

# One long course of white noise (the grid), one of slow steps (the tree), and many courses on
# several threads; each measured in an interpreter of its own, which says when it starts.
CALLS = {
    "one long course": "x = np.random.default_rng(1).standard_normal(4_000_000)",
    "one long course on threads": "x = np.random.default_rng(1).standard_normal(4_000_000); kwargs['threads'] = 4",
    "one long course of steps": "x = np.repeat(np.random.default_rng(2).integers(0, 3, 40_000), 100).astype(float)",
    "many courses on threads": "x = np.random.default_rng(3).standard_normal((64, 400_000)); kwargs['threads'] = 4",
    "a list of courses of different lengths on threads":
        "rng = np.random.default_rng(4); x = [rng.standard_normal(400_000 + k) for k in range(64)]; kwargs['threads'] = 4",
}

SCRIPT = """
import sys, time
import numpy as np
import nquillet
kwargs = {{}}
{make}
print("measuring", flush=True)
started = time.monotonic()
try:
    nquillet.entropy(x, **kwargs)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(3)
print("finished", time.monotonic() - started, flush=True)
"""


@needs_fast_kernel
@pytest.mark.parametrize("call", CALLS)
def test_ctrl_c_ends_a_long_call(call):
    process = subprocess.Popen([sys.executable, "-c", SCRIPT.format(make=CALLS[call])], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline() == "measuring\n", process.stderr.read()
        time.sleep(0.5)
        process.send_signal(signal.SIGINT)
        sent = time.monotonic()
        try:
            out, err = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            pytest.fail(f"{call}: still measuring 10 s after SIGINT")
        waited = time.monotonic() - sent
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert (process.returncode, out) == (3, "interrupted\n"), err
    # Measured: under 0.2 s; a second leaves room for a loaded machine, and more for the
    # sanitizers. Without the checks it takes a minute, and without those in building the tree
    # over one long course 1.1 to 1.7 s.
    assert waited < (5 if "asan" in os.environ.get("LD_PRELOAD", "") else 1), waited
