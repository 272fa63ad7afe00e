"""What the module warns about: courses too short for the estimates, samples that rounding to
float32 merges; and what it keeps to itself: NumPy's warnings about its own rounding."""

import warnings

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses, run


def caught(call):
    """The result of call() and the warnings it gave, each shown."""
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    return result, seen


def test_short_courses_get_the_words_of_pack_once_per_call(data_tool, tmp_path):
    table = tmp_path / "short.csv"
    table.write_text("a,b\n" + "".join(f"{i},{i * i % 7}\n" for i in range(50)))
    status, _, err = run(data_tool, "pack", table, tmp_path / "short.tc")
    assert status == 0, err
    packs = err.rstrip("\n").split(": warning: ", 1)[1]
    courses = mixed_courses(40, 50, 40)
    for call in (
        lambda: nquillet.entropy(courses, threads=4),
        lambda: nquillet.sample_entropy(courses),
        lambda: nquillet.approximate_entropy(courses[0]),
    ):
        _, seen = caught(call)
        assert [str(w.message) for w in seen] == [packs]
        # Said where the caller called.
        assert seen[0].filename == __file__ and seen[0].category is UserWarning
    for t in (100, 1000):
        assert caught(lambda: nquillet.entropy(mixed_courses(3, t, 41)))[1] == []
    # No courses, no warning.
    assert caught(lambda: nquillet.entropy(np.zeros((0, 10))))[1] == []


@pytest.mark.parametrize(
    "x, message",
    [
        # Unit noise on 1e8: float32 steps by 8 there.
        (1e8 + np.random.default_rng(1).standard_normal(1000),
         r"^rounding to single precision \(float32\) leaves x with \d distinct values of 1000, and the estimates "
         r"see only those: center=True removes each course's mean in double precision before rounding \(or subtract "
         r"an offset, such as each course's first value\)$"),
        # Millisecond timestamps as int64, an hour of them, one course per row.
        (np.stack([1_700_000_000_000 + np.arange(0, 3_600_000, 3600), np.arange(1000) % 50]),
         r"^rounding to single precision \(float32\) leaves course 0 with \d+ distinct values of 1000,"),
        (1e8 + np.random.default_rng(2).standard_normal((3, 4, 500)),
         r"^rounding .* leaves course \(0, 0\) with \d distinct values of 500 \(and 11 more courses likewise\),"),
        # Missing samples are no values: 400 given, a few left.
        (np.where(np.arange(1000) % 5 < 3, np.nan, 1e8 + np.random.default_rng(3).standard_normal(1000)),
         r"^rounding .* leaves x with \d distinct values of 400,"),
    ],
)
def test_samples_that_rounding_merges_are_warned_about(x, message):
    result, seen = caught(lambda: nquillet.entropy(x, nan_policy="omit"))
    assert len(seen) == 1 and seen[0].filename == __file__
    with pytest.warns(UserWarning, match=message):
        nquillet.entropy(x, nan_policy="omit")
    # The advice works.
    assert caught(lambda: nquillet.entropy(x - np.nanmean(x, axis=-1, keepdims=True), nan_policy="omit"))[1] == []
    assert caught(lambda: nquillet.entropy(x, nan_policy="omit", center=True))[1] == []


def test_values_float32_holds_well_enough_give_no_warning():
    rng = np.random.default_rng(3)
    for x in (
        rng.standard_normal((4, 500)),  # float64 noise: rounding moves each value by a few 1e-8
        1000 + rng.standard_normal(500),  # an offset rounding leaves almost every value distinct
        np.arange(500, dtype=np.int64) % 30 + 2**20,
        rng.integers(-5000, 5000, 500).astype(np.int32),
        np.where(np.arange(500) % 9 == 0, np.nan, rng.standard_normal(500)),
        np.full(300, 1e8),  # one value is one value
    ):
        assert caught(lambda: nquillet.entropy(x, nan_policy="omit"))[1] == []


def test_numpy_warnings_about_the_rounding_stay_inside(tmp_path):
    big = np.concatenate([[1e300, -1e300], mixed_courses(1, 200, 42)[0].astype(np.float64)])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        sampen = nquillet.sample_entropy(big, nan_policy="propagate")
        assert np.isnan(sampen)
        nquillet.entropy(mixed_courses(2, 200, 43), r=1e300, scale=[1e300, 2.0])
        nquillet.entropy(mixed_courses(2, 200, 43), r=np.float64(1e-300))
        nquillet.write_time_courses(tmp_path / "big.tc", big, scales=[1e300])
        assert np.isinf(nquillet.read_time_courses(tmp_path / "big.tc")[0][0, :2]).all()
        with pytest.raises(ValueError, match=r"^x holds 1e\+300, beyond single precision, at position 0;"):
            nquillet.entropy(big)
