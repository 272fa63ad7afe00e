"""The tools' time-course and result files, read and written from Python."""

import errno
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import nquillet
from conftest import EXAMPLES, FIXTURES, mixed_courses, result_bytes, run, run_tool


def test_read_time_courses_gives_the_files_arrays():
    courses, scales = nquillet.read_time_courses(FIXTURES / "two-courses.tc")
    assert courses.dtype == np.float32 and scales.dtype == np.float32
    assert courses.tolist() == [[1, 2, 3], [4, 5, 7]] and scales.tolist() == [1, 2]
    courses, scales = nquillet.read_time_courses(str(FIXTURES / "trailing-bytes.tc"))
    assert courses.shape == (1, 5) and courses[0, 4] == np.float32(0.2)
    courses, scales = nquillet.read_time_courses(os.fsencode(FIXTURES / "no-courses.tc"))
    assert courses.shape[0] == 0 and scales.shape == (0,)


# Each refusal of the reader carries the line nQuillet prints for the same file.
@pytest.mark.parametrize(
    "name, error",
    [
        ("missing.tc", FileNotFoundError),
        (".", IsADirectoryError),
        ("truncated-header.bin", ValueError),
        ("short-samples.bin", ValueError),
        ("claims-2p60-samples.bin", ValueError),
        ("negative-count.bin", ValueError),
        ("negative-length.bin", ValueError),
    ],
)
def test_refusals_have_the_tools_words(tool, name, error):
    path = FIXTURES / name
    status, _, err = run(tool, "-i", path)
    assert status == 1
    with pytest.raises(error) as caught:
        nquillet.read_time_courses(path)
    assert str(caught.value) + "\n" == err
    if error is not ValueError:
        assert caught.value.errno in (errno.ENOENT, errno.EISDIR)


def test_write_time_courses_writes_what_the_tool_reads(tool, tmp_path):
    courses = mixed_courses(5, 64, 30)
    scales = np.array([0.5, 1, 2, np.nan, 4])
    tc = tmp_path / "c.tc"
    nquillet.write_time_courses(tc, courses, scales)
    raw = tc.read_bytes()
    assert raw == np.array([5, 64], "<i4").tobytes() + scales.astype("<f4").tobytes() + courses.astype("<f4").tobytes()
    back, back_scales = nquillet.read_time_courses(tc)
    assert back.tobytes() == courses.tobytes() and back_scales.tobytes() == scales.astype(np.float32).tobytes()
    # One course as a 1-D array; the only file left in the folder is the result.
    nquillet.write_time_courses(tc, courses[0])
    assert nquillet.read_time_courses(tc)[0].shape == (1, 64)
    assert sorted(os.listdir(tmp_path)) == ["c.tc"]
    expected = run_tool(tool, tc, tmp_path / "c.res")
    assert result_bytes(2, 0.2, *[np.atleast_1d(e) for e in nquillet.entropy(courses[0])]) == expected


def test_write_failures_have_the_tools_words_and_leave_nothing(tmp_path):
    courses = np.ones((2, 8))
    for path, error, cause in [
        ("/dev/full", OSError, "No space left on device"),
        (tmp_path / "missing" / "c.tc", FileNotFoundError, "No such file or directory"),
        (tmp_path, IsADirectoryError, "Is a directory"),
    ]:
        with pytest.raises(error, match="^" + re.escape(f"{path}: {cause}") + "$"):
            nquillet.write_time_courses(path, courses)
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize(
    "courses, scales, message",
    [
        (np.ones((2, 3, 4)), None, "courses must be one course (1-D) or courses by samples (2-D), not 3-D"),
        (np.ones((2, 4)), [1.0], "1 scale values for 2 courses"),
        (np.array([["a"]]), None, "courses holds <U1 values, not numbers"),
    ],
)
def test_write_refuses_wrong_arrays(tmp_path, courses, scales, message):
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        nquillet.write_time_courses(tmp_path / "c.tc", courses, scales)
    assert os.listdir(tmp_path) == []


def test_read_results_gives_the_tools_results(tool, tmp_path):
    res = tmp_path / "regularity.res"
    raw = run_tool(tool, EXAMPLES / "regularity.tc", res, 3, 0.25)
    results = nquillet.read_results(res)
    assert results["m"] == 3 and results["r"] == np.float32(0.25) and isinstance(results["r"], np.float32)
    assert result_bytes(3, 0.25, results["sample_entropy"], results["approximate_entropy"]) == raw
    assert sorted(results) == ["approximate_entropy", "m", "r", "sample_entropy"]


def test_read_results_refusals_have_the_data_tools_words(data_tool):
    for name, error in [("two-courses.tc", ValueError), ("truncated-header.bin", ValueError),
                        ("missing.res", FileNotFoundError)]:
        status, _, err = run(data_tool, "show", FIXTURES / name)
        assert status == 1
        with pytest.raises(error) as caught:
            nquillet.read_results(FIXTURES / name)
        assert str(caught.value) + "\n" == err


def test_a_failed_write_keeps_the_older_file(tmp_path):
    # A file-size limit makes the write fail half-way; the older file must survive it whole, and
    # no temporary file may stay behind.
    old = tmp_path / "c.tc"
    nquillet.write_time_courses(old, np.ones((1, 4)))
    before = old.read_bytes()
    script = (
        "import resource, signal, sys, numpy as np, nquillet\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))\n"
        "try:\n"
        "    nquillet.write_time_courses(sys.argv[1], np.zeros((10, 1000)))\n"
        "except OSError as e:\n"
        "    print(type(e).__name__, e.errno, e)\n"
    )
    done = subprocess.run([sys.executable, "-c", script, str(old)], capture_output=True, text=True, timeout=60)
    assert done.stdout == f"OSError {errno.EFBIG} {old}: File too large\n", done.stderr
    assert old.read_bytes() == before
    assert os.listdir(tmp_path) == ["c.tc"]


def test_a_path_with_a_nul_byte_is_refused_as_open_refuses_it(tmp_path):
    # The system would cut the name at the NUL and read or write the shorter one.
    target = tmp_path / "a.tc"
    nquillet.write_time_courses(target, np.ones((1, 4)))
    with pytest.raises(ValueError) as opened:
        open(str(target) + "\0x", "rb")
    for call in (
        lambda path: nquillet.write_time_courses(path, np.zeros((1, 4))),
        nquillet.read_time_courses,
        nquillet.read_results,
    ):
        for path in (str(target) + "\0x", os.fsencode(target) + b"\0x"):
            with pytest.raises(ValueError, match="^" + re.escape(str(opened.value)) + "$"):
                call(path)
    # Nothing was written in place of the longer name.
    assert nquillet.read_time_courses(target)[0].tolist() == [[1, 1, 1, 1]]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.tc"]
