"""The habits of the field's other tools: an absolute tolerance, m below 2 refused, centering
before rounding, lists of courses of different lengths."""

import re
import warnings

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses


def same(a, b):
    return all(np.asarray(x).tobytes() == np.asarray(y).tobytes() and np.shape(x) == np.shape(y) for x, y in zip(a, b))


FUNCTIONS = [nquillet.entropy, nquillet.sample_entropy, nquillet.approximate_entropy, nquillet.match_counts]


def test_an_absolute_tolerance_is_scale_times_one():
    courses = mixed_courses(5, 150, 12)
    for f in FUNCTIONS:
        expected = f(courses, scale=0.37, r=1.0)
        assert same(np.atleast_1d(f(courses, tolerance=0.37)), np.atleast_1d(expected)) if f in FUNCTIONS[1:3] else \
            same(f(courses, tolerance=0.37), expected)
    per_course = np.linspace(0.1, 0.5, 5)
    assert same(nquillet.entropy(courses, tolerance=per_course), nquillet.entropy(courses, scale=per_course, r=1.0))


@pytest.mark.parametrize("given", [{"r": 0.2}, {"r": 0.3}, {"scale": "sd"}, {"scale": 1.0}])
def test_tolerance_with_r_or_scale_is_refused(given):
    message = "tolerance is absolute and takes the place of r and scale: give tolerance, or r and scale"
    for f in FUNCTIONS:
        with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
            f(np.ones(50), tolerance=0.1, **given)
    with pytest.raises(ValueError, match=r"^tolerance takes a number or one value per course, not 'sd'$"):
        nquillet.entropy(np.ones(50), tolerance="sd")


@pytest.mark.parametrize("m", [1, 0, -5])
def test_m_below_two_is_refused_never_raised(m):
    for f in FUNCTIONS:
        with pytest.raises(ValueError, match=f"^m takes 2 or more, not {m}: templates of one sample are not measured$"):
            f(mixed_courses(2, 60, 4), m=m)


def test_center_removes_the_offset_before_rounding():
    rng = np.random.default_rng(11)
    noise = 0.01 * rng.standard_normal(2000)
    far = 1e5 + noise
    with pytest.warns(UserWarning, match=r"center=True removes each course's mean in double precision"):
        as_given = nquillet.sample_entropy(far)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        centered = nquillet.sample_entropy(far, center=True)
    # Centered in double, the course is the noise (to float64's rounding of the offset).
    assert abs(centered - nquillet.sample_entropy(noise)) < 0.02
    assert centered - as_given > 0.3
    # The default keeps the bits of the values as given; centering is per course, over finite samples.
    courses = mixed_courses(4, 200, 6).astype(np.float64)
    assert same(nquillet.entropy(courses), nquillet.entropy(courses.astype(np.float32)))
    courses[1, 7] = np.nan
    shifted = courses + np.array([[3e4], [-2e4], [10.0], [0.0]])
    mean = np.nanmean(shifted, axis=-1, keepdims=True)
    assert same(nquillet.entropy(shifted, center=True, nan_policy="omit"),
                nquillet.entropy(shifted - mean, nan_policy="omit"))
    counts = nquillet.match_counts(shifted, center=True, nan_policy="omit")
    assert same(counts, nquillet.match_counts(shifted - mean, nan_policy="omit"))


def test_a_list_of_courses_of_different_lengths_is_one_call():
    rng = np.random.default_rng(13)
    lengths = [300, 120, 300, 450, 120, 200, 300]
    courses = [rng.standard_normal(t).cumsum() for t in lengths]
    alone = [nquillet.entropy(c, r=0.25) for c in courses]
    for threads in (1, 3, 0):
        sampen, apen = nquillet.entropy(courses, r=0.25, threads=threads)
        assert sampen.shape == apen.shape == (7,) and sampen.dtype == np.float32
        assert sampen.tobytes() == np.array([a[0] for a in alone]).tobytes(), threads
        assert apen.tobytes() == np.array([a[1] for a in alone]).tobytes(), threads
    counts = nquillet.match_counts(tuple(courses), tolerance=0.5, threads=2)
    assert list(counts.templates) == [t - 2 for t in lengths]
    for k, c in enumerate(courses):
        one = nquillet.match_counts(c, tolerance=0.5)
        assert (counts.pairs_m[k], counts.pairs_m1[k]) == (one.pairs_m, one.pairs_m1)
    # Scale values one per course, in the list's order.
    scales = np.arange(1, 8, dtype=float)
    sampen = nquillet.sample_entropy(courses, scale=scales)
    assert sampen.tobytes() == np.array([nquillet.sample_entropy(c, scale=s) for c, s in zip(courses, scales)]).tobytes()


def test_a_list_of_courses_names_its_courses_in_errors_and_warnings():
    courses = [np.ones(120), np.arange(50.0), np.ones(80)]
    courses[2][5] = np.inf
    with pytest.raises(ValueError, match=r"^course 2 holds inf at position 5;"):
        nquillet.entropy(courses)
    with pytest.warns(UserWarning, match=r"^courses of 50 samples are short"):
        nquillet.entropy(courses, nan_policy="propagate")
    with pytest.raises(ValueError, match=r"^time courses of 1 sample are shorter than the embedding dimension 2$"):
        nquillet.entropy([np.ones(100), np.ones(1)])
    with pytest.warns(UserWarning, match=r"leaves course 1 with \d distinct values of 500 \(and 1 more course likewise\)"):
        nquillet.entropy([np.arange(300.0) % 9, 1e8 + np.random.default_rng(1).standard_normal(500), np.ones(200),
                          1e9 + np.arange(400.0)])
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        nquillet.entropy([np.ones(120), np.arange(50.0)])
    assert [w.filename for w in seen] == [__file__]
    with pytest.raises(ValueError, match=r"^3 scale values for 2 courses$"):
        nquillet.entropy([np.ones(100), np.ones(120)], scale=[1, 2, 3])
    with pytest.raises(ValueError, match=r"^scale takes sd, sd1 or one, a number, or one value per course, not 'std'$"):
        nquillet.entropy([np.ones(100), np.ones(120)], scale="std")


def test_a_list_of_courses_takes_every_scale_rule_and_missing_samples():
    rng = np.random.default_rng(14)
    courses = [rng.standard_normal(t) for t in (150, 260, 150, 90)]
    courses[1][[4, 100]] = np.nan
    for scale in ("sd", "sd1", "one", 0.8):
        for policy in ("propagate", "omit"):
            together = nquillet.entropy(courses, scale=scale, nan_policy=policy, threads=3)
            alone = np.array([nquillet.entropy(c, scale=scale, nan_policy=policy) for c in courses]).T
            assert same(together, alone), (scale, policy)
    counts = nquillet.match_counts(courses, nan_policy="propagate", threads=2)
    assert counts.pairs_m[1] == counts.pairs_m1[1] == -1 and (counts.pairs_m[[0, 2, 3]] > 0).all()
