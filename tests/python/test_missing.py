"""NaN and infinite samples under each nan_policy."""

import re

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses, result_bytes, run_tool

ADVICE = (
    "; nan_policy='propagate' gives NaN for such courses, nan_policy='omit' measures them with the missing samples "
    "left out of the distance"
)


def holed(seed=10):
    courses = mixed_courses(6, 150, seed).astype(np.float64)
    courses[2, 40] = np.nan
    courses[4, 7] = -np.inf
    courses[4, 90] = np.nan
    return courses


@pytest.mark.parametrize(
    "x, axis, message",
    [
        (holed(), -1, "course 2 holds nan at position 40"),
        (holed().T, 0, "course 2 holds nan at position 40"),
        (holed()[4], -1, "x holds -inf at position 7"),
        (holed().reshape(2, 3, 150), -1, "course (0, 2) holds nan at position 40"),
        (np.moveaxis(holed().reshape(2, 3, 150), 2, 1), 1, "course (0, 2) holds nan at position 40"),
        (np.array([[1.0, 2, 3, 4], [1, np.inf, 2, 3]]), -1, "course 1 holds inf at position 1"),
    ],
)
def test_raise_names_the_first_course_and_position(x, axis, message):
    for threads in (1, 4):
        with pytest.raises(ValueError, match="^" + re.escape(message + ADVICE) + "$"):
            nquillet.entropy(x, axis=axis, threads=threads)


def test_the_first_bad_course_is_named_whatever_the_threads():
    # Every course from 33 on holds one: the threads, all busy with the clean courses before it,
    # reach 33 and the courses after it at about the same time, and must not name those.
    courses = mixed_courses(400, 1000, 11)
    for k in range(33, 400):
        courses[k, k % 64] = np.nan
    for threads in (1, 2, 7, 0):
        for _ in range(10):
            with pytest.raises(ValueError, match="^course 33 holds nan at position 33;"):
                nquillet.entropy(courses, threads=threads)


def test_propagate_gives_nan_for_those_courses_alone():
    courses = holed()
    sampen, apen = nquillet.entropy(courses, nan_policy="propagate", threads=3)
    clean = [k for k in range(6) if k not in (2, 4)]
    assert np.isnan(sampen[[2, 4]]).all() and np.isnan(apen[[2, 4]]).all()
    expected = nquillet.entropy(courses[clean])
    assert sampen[clean].tobytes() == expected[0].tobytes() and apen[clean].tobytes() == expected[1].tobytes()


def test_omit_measures_with_the_tools_rule_and_finite_scale_values(tool, tmp_path):
    courses = holed()
    tc = tmp_path / "holed.tc"
    # The file's scale values: each course's standard deviation over its finite samples.
    nquillet.write_time_courses(tc, courses)
    _, scales = nquillet.read_time_courses(tc)
    for k in (2, 4):
        finite = courses[k][np.isfinite(courses[k])].astype(np.float32).astype(np.float64)
        assert scales[k] == np.float32(np.sqrt(np.mean((finite - finite.mean()) ** 2)))
    expected = run_tool(tool, tc, tmp_path / "holed.res")
    assert result_bytes(2, 0.2, *nquillet.entropy(courses, nan_policy="omit")) == expected


def test_omit_sd1_is_over_the_finite_samples_too():
    course = np.array([1.0, np.nan, 3.0, 2.0, np.inf, 5.0, 4.0, 2.5])
    finite = course[np.isfinite(course)]
    expected = nquillet.entropy(course, scale=np.float32(np.std(finite, ddof=1)), nan_policy="omit")
    got = nquillet.entropy(course, scale="sd1", nan_policy="omit")
    assert got[0].tobytes() == expected[0].tobytes() and got[1].tobytes() == expected[1].tobytes()


def test_scale_values_are_not_checked_for_nan():
    # A NaN scale value is the user's: nothing matches, as in the tool.
    sampen, apen = nquillet.entropy(mixed_courses(1, 40, 12)[0], scale=np.nan)
    assert np.isnan(sampen)
    assert apen.tobytes() == (np.float32(np.log(38.0)) - np.float32(np.log(39.0))).tobytes()


def test_masked_samples_are_missing_values_never_measured(tmp_path):
    courses = mixed_courses(3, 400, 13).astype(np.float64)
    courses[1, [5, 80, 81]] = -999.0
    courses[2, 17] = -999.0
    masked = np.ma.masked_equal(courses, -999.0)
    as_nan = np.where(courses == -999.0, np.nan, courses)
    for threads in (1, 3):
        with pytest.raises(ValueError, match="^" + re.escape("course 1 holds a masked value at position 5" + ADVICE) + "$"):
            nquillet.entropy(masked, threads=threads)
    with pytest.raises(ValueError, match="^x holds a masked value at position 17;"):
        nquillet.entropy(masked[2])
    for policy in ("omit", "propagate"):
        got = nquillet.entropy(masked, nan_policy=policy)
        want = nquillet.entropy(as_nan, nan_policy=policy)
        assert got[0].tobytes() == want[0].tobytes() and got[1].tobytes() == want[1].tobytes(), policy
    # Integer samples, a mask along another axis, a course with nothing masked.
    ints = np.ma.masked_equal(np.arange(600).reshape(200, 3) % 17, 16)
    got = nquillet.entropy(ints, axis=0, nan_policy="omit")
    want = nquillet.entropy(np.where(ints.mask, np.nan, ints.data), axis=0, nan_policy="omit")
    assert got[0].tobytes() == want[0].tobytes()
    assert nquillet.entropy(np.ma.masked_array(courses[0]))[0] == nquillet.entropy(courses[0])[0]
    # A masked sample written to a file is missing there too.
    nquillet.write_time_courses(tmp_path / "masked.tc", masked)
    written, _ = nquillet.read_time_courses(tmp_path / "masked.tc")
    assert np.isnan(written[1, [5, 80, 81]]).all() and np.isnan(written[2, 17])
    assert np.isnan(written).sum() == 4
