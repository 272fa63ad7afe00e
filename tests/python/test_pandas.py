"""pandas objects as pandas holds series: a DataFrame of one course per column, a Series of one."""

import subprocess
import sys

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses

pd = pytest.importorskip("pandas")


def test_a_frame_is_measured_by_column_and_gives_series_named_by_its_columns():
    courses = mixed_courses(3, 1000, 30)
    frame = pd.DataFrame(courses.T, columns=["alpha", "beta", "gamma"])
    expected = nquillet.entropy(courses)
    for threads in (1, 3):
        sampen, apen = nquillet.entropy(frame, threads=threads)
        for got, want in ((sampen, expected[0]), (apen, expected[1])):
            assert isinstance(got, pd.Series)
            assert list(got.index) == ["alpha", "beta", "gamma"]
            assert got.to_numpy().tobytes() == want.tobytes()
    assert nquillet.sample_entropy(frame).to_numpy().tobytes() == expected[0].tobytes()
    assert nquillet.approximate_entropy(frame).to_numpy().tobytes() == expected[1].tobytes()
    # axis=1: one course per row, named by the index.
    rows = nquillet.sample_entropy(pd.DataFrame(courses, index=["a", "b", "c"]), axis=1)
    assert list(rows.index) == ["a", "b", "c"] and rows.to_numpy().tobytes() == expected[0].tobytes()


def test_a_series_gives_a_scalar_and_missing_values_follow_nan_policy():
    course = mixed_courses(1, 500, 31)[0].astype(np.float64)
    sampen = nquillet.sample_entropy(pd.Series(course))
    assert isinstance(sampen, np.float32) and sampen == nquillet.sample_entropy(course)
    # Nullable integers with pd.NA, and NaN in a float column: missing samples.
    ints = pd.array(np.arange(300) % 11, dtype="Int64")
    ints[40] = pd.NA
    frame = pd.DataFrame({"n": ints, "x": np.where(np.arange(300) == 7, np.nan, course[:300])})
    with pytest.raises(ValueError, match="^course 0 holds nan at position 40;"):
        nquillet.entropy(frame)
    got = nquillet.entropy(frame, nan_policy="omit")[0]
    as_nan = np.stack([np.where(np.arange(300) == 40, np.nan, np.arange(300) % 11), frame["x"].to_numpy()])
    assert got.to_numpy().tobytes() == nquillet.entropy(as_nan, nan_policy="omit")[0].tobytes()


def test_a_column_that_is_not_numbers_is_refused_by_name():
    frame = pd.DataFrame({"t": np.arange(200.0), "name": ["a"] * 200})
    with pytest.raises(ValueError, match="^x holds object values in the column 'name', not numbers$"):
        nquillet.entropy(frame)
    with pytest.raises(ValueError, match="^x holds bool values, not numbers$"):
        nquillet.entropy(pd.Series([True, False] * 100))


def test_pandas_is_not_imported_for_numpy_input():
    code = (
        "import sys, numpy, nquillet; nquillet.entropy(numpy.arange(200.0) % 7); "
        "nquillet.entropy(numpy.ma.masked_array(numpy.arange(200.0) % 7)); print('pandas' in sys.modules)"
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "False\n"
