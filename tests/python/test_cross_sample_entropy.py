"""cross_sample_entropy against a brute force over all pairs of x and y templates, written here in
float32 arithmetic."""

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses


def brute_cross(x, y, m, tol, delay=1):
    """ln(B / A) over the first len - m delay templates of each course (components delay
    samples apart)."""
    x = np.asarray(x, dtype=np.float32)
    y = np.asarray(y, dtype=np.float32)
    tol = np.float32(tol)
    b = a = 0
    for i in range(len(x) - m * delay):
        for j in range(len(y) - m * delay):
            with np.errstate(invalid="ignore"):  # inf - inf: NaN, left out as the engine leaves it
                d = np.abs(x[i : i + m * delay + 1 : delay] - y[j : j + m * delay + 1 : delay])
            dm = np.fmax.reduce(d[:m], initial=np.float32(0))
            dm1 = np.fmax(dm, d[m])
            b += bool(dm <= tol)
            a += bool(dm1 <= tol)
    with np.errstate(all="ignore"):
        return np.float32(np.log(np.float64(np.float32(b) / np.float32(a))))


def pooled_sd(x, y):
    both = np.concatenate([np.asarray(x, np.float32), np.asarray(y, np.float32)]).astype(np.float64)
    both = both[np.isfinite(both)]
    return np.float32(np.sqrt(np.mean((both - both.mean()) ** 2)))


CASES = [
    # (x, y, m, r, delay): noise, ties of integer steps, courses of unequal lengths, m = 3, delays
    (0, 3, 2, 0.2, 1),
    (3, 3, 2, 0.3, 1),
    (1, 5, 2, 0.25, 1),
    (0, 1, 3, 0.4, 1),
    (4, 4, 2, 0.2, 1),
    (0, 0, 2, 0.2, 2),
    (2, 1, 2, 0.2, 2),
    (3, 3, 2, 0.3, 3),
    (4, 4, 3, 0.3, 2),
    (1, 5, 2, 0.25, 3),
]


@pytest.mark.parametrize("kx, ky, m, r, delay", CASES)
def test_the_brute_force_bits(kx, ky, m, r, delay):
    courses = mixed_courses(7, 130, seed=31 + kx)
    x = courses[kx][:130]
    y = mixed_courses(7, 110, seed=77 + ky)[ky]
    got = nquillet.cross_sample_entropy(x, y, m=m, r=r, delay=delay)
    want = brute_cross(x, y, m, np.float32(pooled_sd(x, y) * np.float32(r)), delay)
    assert got.dtype == np.float32 and np.ndim(got) == 0
    assert got.view(np.int32) == want.view(np.int32)
    # The same pairs from either side.
    assert nquillet.cross_sample_entropy(y, x, m=m, r=r, delay=delay).view(np.int32) == got.view(np.int32)


def test_distances_of_exactly_the_tolerance_match():
    rng = np.random.default_rng(4)
    x = rng.integers(0, 4, 150).astype(np.float32)
    y = rng.integers(0, 4, 120).astype(np.float32)
    for tol in (0.0, 1.0, 2.0):
        got = nquillet.cross_sample_entropy(x, y, tolerance=tol)
        assert got.view(np.int32) == brute_cross(x, y, 2, tol).view(np.int32), tol


def test_absolute_tolerance_and_missing_samples_left_out_of_the_distance():
    rng = np.random.default_rng(3)
    x = rng.standard_normal(120).astype(np.float32)
    y = rng.standard_normal(140).astype(np.float32)
    y[[5, 40, 41]] = np.nan
    got = nquillet.cross_sample_entropy(x, y, tolerance=0.3, nan_policy="omit")
    assert got.view(np.int32) == brute_cross(x, y, 2, 0.3).view(np.int32)
    with pytest.raises(ValueError, match="y holds nan at position 5"):
        nquillet.cross_sample_entropy(x, y, tolerance=0.3)
    assert np.isnan(nquillet.cross_sample_entropy(x, y, tolerance=0.3, nan_policy="propagate"))
    # Infinities match only infinities of the same sign, whose difference is NaN.
    x[[3, 60]] = np.inf
    y[[7, 90]] = np.inf
    got = nquillet.cross_sample_entropy(x, y, tolerance=0.3, nan_policy="omit")
    assert got.view(np.int32) == brute_cross(x, y, 2, 0.3).view(np.int32)


def test_courses_along_an_axis_pair_up():
    xs = mixed_courses(6, 120, seed=5)
    ys = mixed_courses(6, 100, seed=6)
    got = nquillet.cross_sample_entropy(xs.T, ys.T, axis=0)
    assert got.shape == (6,)
    for k in range(6):
        assert got[k].view(np.int32) == nquillet.cross_sample_entropy(xs[k], ys[k]).view(np.int32)
    ys[4, 7] = np.inf
    with pytest.raises(ValueError, match="course 4 of y holds inf at position 7"):
        nquillet.cross_sample_entropy(xs, ys)
    pandas = pytest.importorskip("pandas")
    frame_x = pandas.DataFrame(xs.T, columns=list("abcdef"))
    frame_y = pandas.DataFrame(mixed_courses(6, 100, seed=6).T, columns=list("abcdef"))
    series = nquillet.cross_sample_entropy(frame_x, frame_y)
    assert list(series.index) == list("abcdef")
    np.testing.assert_array_equal(series.to_numpy(), got)


def test_coupled_courses_are_more_alike_than_unrelated_ones():
    rng = np.random.default_rng(12)
    x = rng.standard_normal(800)
    coupled = nquillet.cross_sample_entropy(x, x + 0.1 * rng.standard_normal(800))
    unrelated = nquillet.cross_sample_entropy(x, rng.standard_normal(800))
    assert coupled < unrelated - 0.3


@pytest.mark.parametrize(
    "x, y, arguments, words",
    [
        (np.zeros((2, 50)), np.zeros((3, 50)), {}, r"x has the shape \(2,\) without axis, but y has the shape \(3,\)"),
        (np.zeros(50), np.zeros(1), {}, "time courses of 1 sample are shorter than the embedding dimension 2"),
        (np.zeros(50), np.zeros(50), {"m": 1}, "m takes 2 or more, not 1"),
        (np.zeros(50), np.zeros(50), {"tolerance": 0.1, "scale": "one"}, "tolerance is absolute"),
        (np.zeros(50), ["a"] * 50, {}, "y holds <U1 values, not numbers"),
        (np.zeros(50), np.zeros(50), {"nan_policy": "drop"}, "nan_policy takes raise, propagate or omit"),
    ],
)
def test_refusals(x, y, arguments, words):
    with pytest.raises(ValueError, match=words):
        nquillet.cross_sample_entropy(x, y, **arguments)
