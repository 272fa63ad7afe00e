"""match_counts: the pair counts against all pairs counted here in float32, the tool's sample
entropy recovered from them, and pooling."""

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses, run_tool

# Short courses keep the brute force quick; the tools' warning about them is no news here.
pytestmark = pytest.mark.filterwarnings("ignore:courses of .* samples are short")


def all_pairs(x, m, tol, delay=1):
    """(pairs at length m, pairs at length m + 1) among the first t - m delay templates of x
    (components delay samples apart), every distance and comparison in float32 as the engine
    forms them; NaN differences are left out."""
    x = np.asarray(x, dtype=np.float32)
    n = x.size - m * delay
    tol = np.float32(tol)
    pairs_m = pairs_m1 = 0
    for i in range(n):
        for j in range(i + 1, n):
            d = np.abs(x[i : i + m * delay + 1 : delay] - x[j : j + m * delay + 1 : delay])
            d = np.where(np.isnan(d), np.float32(0), d)
            if d[:m].max() <= tol:
                pairs_m += 1
                if d[m] <= tol:
                    pairs_m1 += 1
    return pairs_m, pairs_m1


def sd(x):
    return np.float32(np.std(np.asarray(x, dtype=np.float32).astype(np.float64)))


@pytest.mark.parametrize("m", [2, 3, 4])
@pytest.mark.parametrize("delay", [1, 2, 3])
def test_counts_are_all_matching_pairs(m, delay):
    # The constant course and the stretches of integer steps match in runs, the last templates
    # of a delay among themselves too: none of those pairs is among the first t - m delay.
    courses = mixed_courses(7, 90, 31 + m)
    counts = nquillet.match_counts(courses, m=m, r=0.25, threads=3, delay=delay)
    assert all(c.dtype == np.int64 and c.shape == (7,) for c in counts)
    for k, course in enumerate(courses):
        tol = sd(course) * np.float32(0.25)
        assert (counts.pairs_m[k], counts.pairs_m1[k]) == all_pairs(course, m, tol, delay), k
        assert counts.templates[k] == 90 - m * delay


@pytest.mark.parametrize("delay", [1, 2])
def test_counts_of_missing_samples_and_given_tolerances(delay):
    x = mixed_courses(3, 70, 5).astype(np.float64)
    x[0, [3, 40]] = np.nan
    counts = nquillet.match_counts(x, tolerance=[0.3, 1.0, 0.5], nan_policy="omit", delay=delay)
    for k, tol in enumerate([0.3, 1.0, 0.5]):
        assert (counts.pairs_m[k], counts.pairs_m1[k]) == all_pairs(x[k], 2, tol, delay)
    propagated = nquillet.match_counts(x, tolerance=0.3, nan_policy="propagate")
    assert propagated.pairs_m[0] == propagated.pairs_m1[0] == -1 and propagated.pairs_m[1] >= 0
    with pytest.raises(ValueError, match=r"^course 0 holds nan at position 3; nan_policy='propagate'"):
        nquillet.match_counts(x)


def test_the_tools_sample_entropy_is_the_logarithm_of_the_counts_ratio(tool, tmp_path):
    courses = mixed_courses(14, 300, 8)
    nquillet.write_time_courses(tmp_path / "in.tc", courses)
    results = run_tool(tool, tmp_path / "in.tc", tmp_path / "out.res", m=2, r=0.2)
    sampen = np.frombuffer(results[12 : 12 + 4 * 14], dtype="<f4")
    counts = nquillet.match_counts(courses)
    # The engine's sums count each pair from both its templates, as float32 (exact here).
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = np.float32(2 * counts.pairs_m) / np.float32(2 * counts.pairs_m1)
        recovered = np.log(ratio.astype(np.float64)).astype(np.float32)
    assert recovered.tobytes() == sampen.tobytes()


def test_shapes_and_pooling():
    one = nquillet.match_counts(mixed_courses(1, 150, 2)[0])
    assert isinstance(one, nquillet.MatchCounts)
    assert all(isinstance(v, np.int64) for v in one)
    cube = mixed_courses(6, 120, 3).reshape(2, 3, 120)
    counts = nquillet.match_counts(np.moveaxis(cube, -1, 0), axis=0)
    assert counts.pairs_m.shape == (2, 3)
    flat = nquillet.match_counts(cube.reshape(6, 120))
    assert (counts.pairs_m.ravel() == flat.pairs_m).all() and (counts.pairs_m1.ravel() == flat.pairs_m1).all()
    # Pooled at one tolerance: the counts of the joined pairs, segment by segment.
    segments = np.random.default_rng(9).standard_normal((5, 60))
    pooled = nquillet.match_counts(segments, tolerance=0.25)
    expected = np.sum([all_pairs(s, 2, 0.25) for s in segments], axis=0)
    assert (pooled.pairs_m.sum(), pooled.pairs_m1.sum()) == tuple(expected)


def test_counts_past_float32s_exact_range_stay_exact():
    # A constant course: every pair matches, n (n - 1) / 2 of them, far beyond 2**24 / 2.
    t = 12_000
    counts = nquillet.match_counts(np.zeros(t), tolerance=0.0)
    n = t - 2
    assert counts.pairs_m == counts.pairs_m1 == n * (n - 1) // 2
