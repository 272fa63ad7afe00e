"""Shapes, axes, scale choices and the errors of wrong arguments."""

import inspect
import re

import numpy as np
import pytest

import nquillet
from conftest import FIXTURES, mixed_courses, run


def same(a, b):
    return all(np.asarray(x).tobytes() == np.asarray(y).tobytes() and np.shape(x) == np.shape(y) for x, y in zip(a, b))


def test_one_course_gives_numpy_scalars():
    sampen, apen = nquillet.entropy(mixed_courses(1, 100, 20)[0])
    assert isinstance(sampen, np.float32) and isinstance(apen, np.float32)
    assert isinstance(nquillet.sample_entropy([1, 2, 1, 2, 3, 1, 2, 1]), np.float32)


def test_courses_lie_along_axis_and_results_have_the_other_axes():
    flat = mixed_courses(12, 90, 21)
    expected = nquillet.entropy(flat)
    cube = flat.reshape(3, 4, 90)
    assert same(nquillet.entropy(cube), [e.reshape(3, 4) for e in expected])
    assert same(nquillet.entropy(np.moveaxis(cube, 2, 0), axis=0), [e.reshape(3, 4) for e in expected])
    assert same(nquillet.entropy(np.moveaxis(cube, 2, 1), axis=1), [e.reshape(3, 4) for e in expected])
    assert same(nquillet.entropy(np.moveaxis(cube, 2, 1), axis=-2), [e.reshape(3, 4) for e in expected])
    # Any strides: a view with a step is measured as its copy.
    wide = np.repeat(flat, 2, axis=1)[:, ::2]
    assert same(nquillet.entropy(wide), expected)


def test_sample_and_approximate_entropy_are_the_two_halves():
    courses = mixed_courses(5, 80, 22)
    sampen, apen = nquillet.entropy(courses, m=3, r=0.3, scale="sd1")
    assert same([nquillet.sample_entropy(courses, m=3, r=0.3, scale="sd1")], [sampen])
    assert same([nquillet.approximate_entropy(courses, 3, 0.3, "sd1")], [apen])


def test_scale_choices():
    courses = mixed_courses(6, 100, 23)
    sd = courses.astype(np.float64).std(axis=1).astype(np.float32)
    sd1 = courses.astype(np.float64).std(axis=1, ddof=1).astype(np.float32)
    # NumPy's std sums pairwise, so compare the choices with each other, not bit for bit with NumPy:
    # the bits of "sd" are checked against nQuillet-data pack.
    assert np.allclose(nquillet.entropy(courses)[0], nquillet.entropy(courses, scale=sd)[0], equal_nan=True)
    assert np.allclose(nquillet.entropy(courses, scale="sd1")[0], nquillet.entropy(courses, scale=sd1)[0],
                       equal_nan=True)
    assert same(nquillet.entropy(courses, scale="one"), nquillet.entropy(courses, scale=np.ones(6)))
    assert same(nquillet.entropy(courses, scale=2.5), nquillet.entropy(courses, scale=[2.5] * 6))
    cube = courses.reshape(2, 3, 100)
    per_course = np.arange(1, 7, dtype=np.float32).reshape(2, 3)
    assert same(nquillet.entropy(cube, scale=per_course),
                [e.reshape(2, 3) for e in nquillet.entropy(courses, scale=per_course.ravel())])


def test_r_as_a_0d_array_and_scale_values_as_a_keepdims_reduction_gives():
    courses = mixed_courses(4, 120, 25)
    expected = nquillet.entropy(courses, r=0.25)
    for r in (np.float32(0.25), np.array(0.25), np.array(0.25, dtype=np.float32), np.float64(0.25)):
        assert same(nquillet.entropy(courses, r=r), expected), r
    sd = courses.std(axis=-1, keepdims=True)
    assert sd.shape == (4, 1)
    expected = nquillet.entropy(courses, scale=sd.ravel())
    assert same(nquillet.entropy(courses, scale=sd), expected)
    assert same(nquillet.entropy(courses.T, axis=0, scale=courses.T.std(axis=0, keepdims=True)), expected)
    cube = courses.reshape(2, 2, 120)
    assert same(nquillet.entropy(cube, scale=cube.std(axis=-1, keepdims=True)), [e.reshape(2, 2) for e in expected])
    one = courses[0]
    assert same(nquillet.entropy(one, scale=one.std(keepdims=True)), nquillet.entropy(one, scale=one.std()))


@pytest.mark.parametrize(
    "function", [nquillet.entropy, nquillet.sample_entropy, nquillet.approximate_entropy, nquillet.match_counts]
)
def test_the_signatures_defaults_are_the_engines(function):
    parameters = inspect.signature(function).parameters
    assert parameters["m"].default == nquillet._nquillet.default_m == 2
    # r's default is a marker that a given r can be told from (tolerance= excludes it); its value
    # is a float32, as every r the engine is given.
    r = parameters["r"].default.value
    assert np.float32(r) == np.float32(nquillet._nquillet.default_r) == np.float32(0.2)
    assert nquillet._nquillet.least_m == 2


def test_no_courses_give_empty_results():
    for x, shape in [(np.zeros((0, 50)), (0,)), (np.zeros((3, 0, 50)), (3, 0)), (np.zeros((0, 1)), (0,))]:
        sampen, apen = nquillet.entropy(x)
        assert sampen.shape == shape and apen.shape == shape and sampen.dtype == np.float32


def tool_problem(tool, fixture):
    """The problem as nQuillet words it, without the file name in front."""
    status, _, err = run(tool, "-i", FIXTURES / fixture)
    assert status == 1
    return err.rstrip("\n").split(": ", 1)[1]


def test_courses_shorter_than_m_are_refused_in_the_tools_words(tool):
    # shorter-than-m.bin holds one course of 1 sample.
    with pytest.raises(ValueError, match="^" + re.escape(tool_problem(tool, "shorter-than-m.bin")) + "$"):
        nquillet.entropy([[5.0]])
    with pytest.raises(ValueError, match="^time courses of 3 samples are shorter than the embedding dimension 4$"):
        nquillet.entropy(np.ones((2, 3)), m=4)
    with pytest.raises(ValueError, match="^time courses of 1 sample are shorter than the embedding dimension 2$"):
        nquillet.entropy([[5.0]], m=2)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ((np.float64(3.0),), ValueError, "x is a single number, not a time course"),
        ((np.array(["a", "b", "c"]),), ValueError, "x holds <U1 values, not numbers"),
        (([1, None, 3],), ValueError, "x holds object values, not numbers"),
        ((np.ones(5, dtype=complex),), ValueError, "x holds complex128 values, not numbers"),
        ((np.ones(5, dtype=bool),), ValueError, "x holds bool values, not numbers"),
        ((np.ones((2, 5)), 2, 0.2, [1.0, 2.0, 3.0]), ValueError, "3 scale values for 2 courses"),
        ((np.ones((2, 3, 5)), 2, 0.2, np.ones((3, 2))), ValueError,
         "scale has the shape (3, 2), but x without axis has the shape (2, 3)"),
        ((np.ones((2, 5)), 2, 0.2, "std"), ValueError,
         "scale takes sd, sd1 or one, a number, or one value per course, not 'std'"),
        ((np.ones((2, 5)), 2, 0.2, ["x", "y"]), ValueError, "scale holds <U1 values, not numbers"),
        ((np.ones((2, 5)), 2, "0.2"), ValueError, "r takes a number, not '0.2'"),
        ((np.ones((2, 5)), 2, np.array([0.2])), ValueError, "r takes a number, not array([0.2])"),
        ((np.ones((2, 3, 5)), 2, 0.2, np.ones((1, 2, 3))), ValueError,
         "scale has the shape (1, 2, 3), but x without axis has the shape (2, 3)"),
        ((np.ones((2, 5)), 2.5), TypeError, "'float' object cannot be interpreted as an integer"),
        ((np.ones((2, 5)), 2, 0.2, "sd", 2), ValueError, "axis 2 is out of bounds for x of 2 dimensions"),
        ((np.ones((2, 5)), 2, 0.2, "sd", -1, "ignore"), ValueError,
         "nan_policy takes raise, propagate or omit, not 'ignore'"),
        ((np.ones((2, 5)), 2, 0.2, "sd", -1, "raise", -1), ValueError,
         "threads takes 0 (all cores) or a number of threads, not -1"),
    ],
)
def test_wrong_arguments_are_refused(arguments, error, message):
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        nquillet.entropy(*arguments)
