"""delay=: templates of m components delay samples apart, against all pairs counted here in float32
as the engine forms them, and the arguments' checks."""

import inspect
import math
import re

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses

# Short courses keep the brute force quick; the tools' warning about them is no news here.
pytestmark = pytest.mark.filterwarnings("ignore:courses of .* samples are short")

FUNCTIONS = [
    nquillet.entropy,
    nquillet.sample_entropy,
    nquillet.approximate_entropy,
    nquillet.match_counts,
    nquillet.multiscale_entropy,
]


def distances(templates, i, length):
    """Chebyshev distances of template i to every template over the first `length` components:
    float32 differences, a NaN difference left out of the maximum."""
    with np.errstate(invalid="ignore"):
        d = np.abs(templates[:, :length] - templates[i, :length])
    return np.fmax.reduce(d, axis=1, initial=np.float32(0))


def delayed(x, m, delay, count):
    """The first `count` templates of x, m components `delay` samples apart, as rows."""
    return x[np.arange(count)[:, None] + delay * np.arange(m)[None, :]]


def log(value):
    """std::log of a double: -inf at 0, as the engine takes it."""
    return -math.inf if value == 0 else math.log(value)


def brute_force(x, m, tol, delay):
    """(sample entropy, approximate entropy) of x with every rounding the engine takes: the
    pair counts as float32 sums, the logarithms in double; sample entropy and Phi(m + 1) over
    the first t - m delay templates, Phi(m) over the t - (m - 1) delay templates of length m."""
    x = np.asarray(x, dtype=np.float32)
    tol = np.float32(tol)
    n = x.size - m * delay
    short = delayed(x, m, delay, n + delay)  # length m: the n long ones, then delay more
    long = delayed(x, m + 1, delay, n)
    def matches(templates, length, count):
        """Each of the first `count` templates' matches among all of `templates`, itself left out."""
        within = [distances(templates, i, length) <= tol for i in range(count)]
        return np.array([np.count_nonzero(w) - int(w[i]) for i, w in enumerate(within)], dtype=np.int64)

    count_m = matches(short, m, n + delay)
    among_first = matches(long, m, n)
    count_m1 = matches(long, m + 1, n)
    with np.errstate(all="ignore"):
        ratio = np.float32(sum(among_first)) / np.float32(count_m1.sum())
    sampen = np.float32(log(float(ratio)))

    def phi(counts):
        total = np.float32(0)
        for c in counts:
            total = np.float32(math.log(float(c) + 1.0) + float(total))
        return total

    templates_m = n + delay
    a = phi(count_m) / np.float32(templates_m)
    big_phi_m = np.float32(float(a) - math.log(float(templates_m)))
    with np.errstate(all="ignore"):
        b = phi(count_m1) / np.float32(n)
        big_phi_m1 = b - np.float32(log(float(np.float32(n))))
        apen = np.float32(big_phi_m - big_phi_m1)
    return sampen, apen


def brute_pairs(x, m, tol, delay):
    """(pairs at length m, pairs at length m + 1) among the first t - m delay templates, each
    pair once."""
    x = np.asarray(x, dtype=np.float32)
    n = x.size - m * delay
    long = delayed(x, m + 1, delay, n)
    pairs_m = pairs_m1 = 0
    for i in range(n):
        pairs_m += int(np.count_nonzero(distances(long, i, m)[i + 1 :] <= np.float32(tol)))
        pairs_m1 += int(np.count_nonzero(distances(long, i, m + 1)[i + 1 :] <= np.float32(tol)))
    return pairs_m, pairs_m1


def sd(x):
    return np.float32(np.std(np.asarray(x, dtype=np.float32).astype(np.float64)))


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.int32)


@pytest.mark.parametrize("m, delay", [(2, 1), (2, 2), (2, 3), (3, 2), (3, 3)])
def test_both_estimates_are_the_brute_forces(m, delay):
    courses = mixed_courses(7, 80, 40 + delay)
    sampen, apen = nquillet.entropy(courses, m=m, r=0.3, delay=delay, threads=2)
    for k, course in enumerate(courses):
        want = brute_force(course, m, sd(course) * np.float32(0.3), delay)
        assert bits(sampen[k]) == bits(want[0]) and bits(apen[k]) == bits(want[1]), (k, sampen[k], apen[k], want)
    assert bits(nquillet.sample_entropy(courses, m=m, r=0.3, delay=delay)).tolist() == bits(sampen).tolist()
    assert bits(nquillet.approximate_entropy(courses, m=m, r=0.3, delay=delay)).tolist() == bits(apen).tolist()


def test_delay_one_is_the_default():
    courses = mixed_courses(7, 120, 3)
    assert all(np.array_equal(bits(a), bits(b)) for a, b in zip(nquillet.entropy(courses, delay=1),
                                                                   nquillet.entropy(courses)))
    # Not the same pairs at 2: the delay is taken.
    assert not np.array_equal(bits(nquillet.sample_entropy(courses[:3], delay=2)),
                              bits(nquillet.sample_entropy(courses[:3])))


@pytest.mark.parametrize("delay", [1, 2, 3])
def test_missing_samples_ties_and_lists_of_courses(delay):
    # Integer steps with a tolerance of exactly 1, NaN and infinite samples left out of the
    # distance, and courses of different lengths in one call.
    rng = np.random.default_rng(delay)
    courses = [rng.integers(0, 4, t).astype(np.float64) for t in (40, 57, 3 * delay + 2 * delay)]
    courses[0][[4, 20]] = np.nan
    courses[1][[7, 30]] = np.inf
    sampen, apen = nquillet.entropy(courses, m=2, tolerance=1.0, nan_policy="omit", delay=delay)
    counts = nquillet.match_counts(courses, m=2, tolerance=1.0, nan_policy="omit", delay=delay)
    for k, course in enumerate(courses):
        want = brute_force(course, 2, 1.0, delay)
        assert bits(sampen[k]) == bits(want[0]) and bits(apen[k]) == bits(want[1]), k
        assert (counts.pairs_m[k], counts.pairs_m1[k]) == brute_pairs(course, 2, 1.0, delay), k
        assert counts.templates[k] == len(course) - 2 * delay


@pytest.mark.parametrize("delay", [2, 3])
def test_tolerances_that_match_nothing_or_everything(delay):
    x = mixed_courses(3, 60, 12)
    for tol in (0.0, np.inf, np.nan, -1.0):
        sampen, apen = nquillet.entropy(x, tolerance=tol, delay=delay)
        counts = nquillet.match_counts(x, tolerance=tol, delay=delay)
        for k in range(3):
            want = brute_force(x[k], 2, tol, delay)
            assert bits(sampen[k]) == bits(want[0]) and bits(apen[k]) == bits(want[1]), (tol, k)
            assert (counts.pairs_m[k], counts.pairs_m1[k]) == brute_pairs(x[k], 2, tol, delay), (tol, k)


def test_the_shortest_courses_measured():
    # t = m delay: no template of length m + 1, delay templates of length m.
    for m, delay in [(2, 1), (2, 3), (3, 2)]:
        x = np.arange(m * delay, dtype=np.float32) % 3
        sampen, apen = nquillet.entropy(x, m=m, tolerance=1.0, delay=delay)
        assert np.isnan(sampen) and np.isnan(apen)
        counts = nquillet.match_counts(x, m=m, tolerance=1.0, delay=delay)
        assert counts == (0, 0, 0)
        assert np.isnan(nquillet.cross_sample_entropy(x, x, m=m, tolerance=1.0, delay=delay))


@pytest.mark.parametrize("function", FUNCTIONS + [nquillet.cross_sample_entropy])
def test_every_function_takes_delay_by_keyword_defaulting_to_one(function):
    parameter = inspect.signature(function).parameters["delay"]
    assert parameter.default == 1 and parameter.kind == inspect.Parameter.KEYWORD_ONLY


def call(function, x, **arguments):
    if function is nquillet.cross_sample_entropy:
        return function(x, x, **arguments)
    return function(x, **arguments)


@pytest.mark.parametrize("function", FUNCTIONS + [nquillet.cross_sample_entropy])
@pytest.mark.parametrize(
    "delay, error, message",
    [
        (0, ValueError, "delay takes 1 or more samples between a template's components, not 0"),
        (-2, ValueError, "delay takes 1 or more samples between a template's components, not -2"),
        (True, TypeError, "delay takes a whole number of samples, not True"),
        (np.True_, TypeError, "delay takes a whole number of samples, not True"),
        (2.0, TypeError, "'float' object cannot be interpreted as an integer"),
        ("2", TypeError, "'str' object cannot be interpreted as an integer"),
    ],
)
def test_wrong_delays_are_refused(function, delay, error, message):
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        call(function, np.arange(50.0) % 7, delay=delay)


@pytest.mark.parametrize("function", FUNCTIONS + [nquillet.cross_sample_entropy])
def test_courses_too_short_for_the_delay_are_refused(function):
    x = np.arange(11.0) % 4
    with pytest.raises(ValueError, match=re.escape(
            "time courses of 11 samples are shorter than the embedding dimension 3 times the delay 4 (12 samples)")):
        call(function, x, m=3, delay=4)
    # At delay 1, the words and the rule of the tools: fewer than m samples.
    with pytest.raises(ValueError, match="^time courses of 1 sample are shorter than the embedding dimension 2$"):
        call(function, np.ones(1), delay=1)
    if function in (nquillet.entropy, nquillet.sample_entropy, nquillet.approximate_entropy, nquillet.match_counts):
        # In a list of courses of different lengths, the shortest.
        with pytest.raises(ValueError, match=re.escape("time courses of 11 samples are shorter than the "
                                                       "embedding dimension 3 times the delay 4 (12 samples)")):
            function([np.arange(30.0) % 4, x], m=3, delay=4)
    # A delay beyond any course: refused as too short, never wrapped around.
    with pytest.raises(ValueError, match="shorter than the embedding dimension 2 times the delay 2147483647"):
        call(function, x, delay=2**40)


def test_numpy_integers_are_taken():
    x = mixed_courses(1, 100, 6)[0]
    want = nquillet.sample_entropy(x, delay=2)
    for delay in (np.int64(2), np.int32(2), np.uint8(2)):
        assert bits(nquillet.sample_entropy(x, delay=delay)) == bits(want)
