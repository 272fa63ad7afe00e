"""Shared by the tests of the Python module: the real tools to compare with, and data to feed both.

CTest gives the tools' paths in NQUILLET_TOOL and NQUILLET_DATA_TOOL (absent when the data tool is
not built); the source tree is found from this file.
"""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import nquillet

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"
FIXTURES = SOURCE / "tests" / "fixtures"


# A build with the reference kernel pinned (a developer's build for checking results) scans every
# pair of a long course and looks at no stop flag: the tests of long calls would take minutes.
needs_fast_kernel = pytest.mark.skipif(
    nquillet._nquillet.kernel == "reference",
    reason="this build pins the reference kernel, which scans every pair and cannot be stopped within a course",
)


def _tool(variable, absent):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(absent)
    return Path(path)


@pytest.fixture(scope="session")
def tool():
    return _tool("NQUILLET_TOOL", "NQUILLET_TOOL does not name the nQuillet binary (CTest sets it)")


@pytest.fixture(scope="session")
def data_tool():
    return _tool("NQUILLET_DATA_TOOL", "NQUILLET_DATA_TOOL is not set: nQuillet-data is not built")


def run(*command):
    """Runs a tool without standard input; its exit status, standard output and standard error."""
    done = subprocess.run([str(c) for c in command], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode()


def run_tool(tool, courses_file, results_file, m=2, r=0.2):
    """The bytes of the result file that nQuillet writes for a time-course file."""
    status, _, err = run(tool, "-i", courses_file, "-o", results_file, "-d", m, "-r", repr(r))
    assert status == 0, err
    return Path(results_file).read_bytes()


def result_bytes(m, r, sampen, apen):
    """The result file the tool would write for these estimates."""
    header = np.array([sampen.size, m], dtype="<i4").tobytes() + np.float32(r).astype("<f4").tobytes()
    return header + np.asarray(sampen, dtype="<f4").tobytes() + np.asarray(apen, dtype="<f4").tobytes()


def mixed_courses(s, t, seed):
    """s courses of t samples of the kinds the engine sees: noise, AR(1), random walks, integer
    steps with many ties, constant stretches, a sine, a constant course."""
    rng = np.random.default_rng(seed)
    courses = np.empty((s, t))
    for k in range(s):
        kind = k % 7
        noise = rng.standard_normal(t)
        if kind == 0:
            courses[k] = noise
        elif kind == 1:
            ar = np.empty(t)
            ar[0] = noise[0]
            for i in range(1, t):
                ar[i] = 0.6 * ar[i - 1] + noise[i]
            courses[k] = ar
        elif kind == 2:
            courses[k] = np.cumsum(noise)
        elif kind == 3:
            courses[k] = 800 + rng.integers(-20, 21, t)
        elif kind == 4:
            courses[k] = np.repeat(rng.integers(0, 5, t // 8 + 1), 8)[:t]
        elif kind == 5:
            courses[k] = np.sin(np.arange(t) * rng.uniform(0.05, 0.5)) + 0.01 * noise
        else:
            courses[k] = 3.0
    return courses.astype(np.float32)
