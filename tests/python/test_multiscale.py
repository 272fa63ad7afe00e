"""multiscale_entropy and complexity_index: against the data tool's files, and against a
straightforward coarse-graining and pair count written here in float32 arithmetic."""

import csv
import io

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses, run, run_tool


def brute_coarse(x, tau, offset):
    """Window means: each window summed in double in sample order, divided, rounded once."""
    length = (len(x) - offset) // tau
    out = np.empty(length, dtype=np.float32)
    for j in range(length):
        total = 0.0
        for v in x[offset + j * tau : offset + (j + 1) * tau]:
            total += float(v)
        out[j] = np.float32(total / tau)
    return out


def brute_pairs(x, m, tol, delay=1):
    """Pairs of the first len(x) - m delay templates (components delay samples apart) within
    tol at length m and m + 1 (float32 differences, a NaN difference left out of the maximum,
    inclusive)."""
    n = len(x) - m * delay
    if n <= 0:
        return 0, 0
    windows = np.lib.stride_tricks.sliding_window_view(x, m * delay + 1)[:n, ::delay]
    tol = np.float32(tol)
    a = b = 0
    for i in range(n - 1):
        d = np.abs(windows[i + 1 :] - windows[i])
        dm = np.fmax.reduce(d[:, :m], axis=1, initial=np.float32(0))
        dm1 = np.fmax(dm, d[:, m])
        a += int(np.count_nonzero(dm <= tol))
        b += int(np.count_nonzero(dm1 <= tol))
    return a, b


def brute_entropy(a, b):
    with np.errstate(all="ignore"):
        return np.float32(np.log(np.float64(np.float32(a) / np.float32(b))))


def brute_multiscale(x, taus, m, r, method, rescale, delay=1):
    scale = np.float32(np.std(x.astype(np.float64)))
    out = []
    for tau in taus:
        offsets = range(tau) if method != "coarse" else range(1)
        total, pa, pb = 0.0, 0, 0
        for offset in offsets:
            y = brute_coarse(x, tau, offset)
            s = np.float32(np.std(y.astype(np.float64))) if rescale else scale
            a, b = brute_pairs(y, m, np.float32(s * np.float32(r)), delay)
            total += float(brute_entropy(a, b)) if len(y) >= m * delay else np.nan
            pa, pb = pa + a, pb + b
        if method == "refined-composite":
            out.append(brute_entropy(pa, pb))
        elif method == "composite":
            out.append(np.float32(total / tau))
        else:
            out.append(np.float32(total))
    return np.array(out, dtype=np.float32)


@pytest.mark.parametrize("method", ["coarse", "composite", "refined-composite"])
@pytest.mark.parametrize("rescale", [False, True])
@pytest.mark.parametrize("delay", [1, 2, 3])
def test_the_brute_force_bits(method, rescale, delay):
    # At delay 3 the course coarse-grained at 20 has 5 samples, fewer than m delay: NaN.
    courses = mixed_courses(7, 100, seed=21)
    taus = [1, 2, 3, 5, 20]
    got = nquillet.multiscale_entropy(courses, scales=taus, m=2, r=0.25, method=method, rescale=rescale, delay=delay)
    assert got.shape == (7, 5) and got.dtype == np.float32
    for k, course in enumerate(courses):
        want = brute_multiscale(course, taus, 2, 0.25, method, rescale, delay)
        np.testing.assert_array_equal(got[k].view(np.int32), want.view(np.int32), err_msg=f"course {k}")


def test_scale_one_is_sample_entropy_for_every_method():
    courses = mixed_courses(7, 200, seed=4)
    want = nquillet.sample_entropy(courses)
    for method in ("coarse", "composite", "refined-composite"):
        got = nquillet.multiscale_entropy(courses, scales=[1], method=method)[:, 0]
        np.testing.assert_array_equal(got.view(np.int32), want.view(np.int32), err_msg=method)


def test_refined_composite_stays_defined_on_short_courses():
    courses = np.random.default_rng(8).standard_normal((40, 600))
    plain = nquillet.multiscale_entropy(courses, scales=[10], m=3, r=0.1)[:, 0]
    refined = nquillet.multiscale_entropy(courses, scales=[10], m=3, r=0.1, method="refined-composite")[:, 0]
    assert np.count_nonzero(~np.isfinite(plain)) > 0
    assert np.all(np.isfinite(refined))


def _listing(data_tool, tool, tmp_path, courses, taus, rescale):
    source = tmp_path / "in.tc"
    nquillet.write_time_courses(source, courses)
    flags = ["--rescale"] if rescale else []
    status, _, err = run(data_tool, "coarse-grain", "--scales", ",".join(map(str, taus)), *flags, source,
                         tmp_path / "mse")
    assert status == 0, err
    files = sorted(tmp_path.glob("mse*.tc"))
    assert len(files) == len(taus)
    results = []
    for file in files:
        run_tool(tool, file, file.with_suffix(".res"))
        results.append(file.with_suffix(".res"))
    status, out, err = run(data_tool, "show", "--multiscale", *results)
    assert status == 0, err
    return results, list(csv.reader(io.StringIO(out.decode())))


@pytest.mark.parametrize("rescale", [False, True])
def test_the_tools_bits(data_tool, tool, tmp_path, rescale):
    courses = mixed_courses(7, 400, seed=13)
    taus = [1, 2, 3, 4, 6, 9, 12]
    results, rows = _listing(data_tool, tool, tmp_path, courses, taus, rescale)
    got = nquillet.multiscale_entropy(courses, scales=taus, rescale=rescale)
    for column, file in enumerate(results):
        want = nquillet.read_results(file)["sample_entropy"]
        np.testing.assert_array_equal(got[:, column].view(np.int32), want.view(np.int32), err_msg=str(file))
    index = nquillet.complexity_index(got)
    assert rows[0][-1] == "complexity_index"
    for k, row in enumerate(rows[1:]):
        assert np.float32(row[-1]).view(np.int32) == index[k].view(np.int32) or (np.isnan(index[k]) and row[-1] == "nan")


def test_the_coarse_grained_samples_are_the_window_means(data_tool, tmp_path):
    # Windows whose float32 sums lose the small samples against the large ones.
    rng = np.random.default_rng(6)
    course = np.where(rng.random(240) < 0.3, 2.0**24, 1.0) + rng.integers(0, 3, 240)
    courses = np.stack([course, rng.standard_normal(240) * 1e3]).astype(np.float32)
    source = tmp_path / "in.tc"
    nquillet.write_time_courses(source, courses)
    status, _, err = run(data_tool, "coarse-grain", "--scales", "2,3,7", source, tmp_path / "cg")
    assert status == 0, err
    for tau, file in zip((2, 3, 7), sorted(tmp_path.glob("cg*.tc"))):
        samples, _ = nquillet.read_time_courses(file)
        for k in range(2):
            np.testing.assert_array_equal(samples[k], brute_coarse(courses[k], tau, 0), err_msg=f"{file} {k}")
            # The module's own coarse-graining, from every offset.
            for offset in range(tau):
                np.testing.assert_array_equal(nquillet._nquillet.coarse_grain(courses[k : k + 1], tau, offset)[0],
                                              brute_coarse(courses[k], tau, offset))


def test_complexity_index_sums_in_double_one_scale_after_the_other():
    # In float32 each 1 would be lost against 2**24; in double they are kept.
    values = np.array([[2.0**24, 1.0, 1.0], [1.0, np.inf, 2.0], [1.0, np.nan, 2.0]], dtype=np.float32)
    np.testing.assert_array_equal(nquillet.complexity_index(values), np.array([2.0**24 + 2, np.inf, np.nan], np.float32))
    assert nquillet.complexity_index(values[0]) == np.float32(2.0**24 + 2)


def test_shapes_axis_and_frames():
    courses = mixed_courses(6, 150, seed=2)
    flat = nquillet.multiscale_entropy(courses, scales=[1, 2, 3])
    one = nquillet.multiscale_entropy(courses[2], scales=[1, 2, 3])
    assert one.shape == (3,)
    np.testing.assert_array_equal(one, flat[2])
    stacked = nquillet.multiscale_entropy(courses.reshape(2, 3, 150).transpose(2, 0, 1), scales=[1, 2, 3], axis=0)
    assert stacked.shape == (2, 3, 3)
    np.testing.assert_array_equal(stacked.reshape(6, 3), flat)
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(courses.T, columns=[f"c{k}" for k in range(6)])
    table = nquillet.multiscale_entropy(frame, scales=[1, 2, 3])
    assert list(table.columns) == ["sampen_s1", "sampen_s2", "sampen_s3"] and list(table.index) == list(frame.columns)
    np.testing.assert_array_equal(table.to_numpy(), flat)
    assert list(nquillet.complexity_index(table).index) == list(frame.columns)


@pytest.mark.parametrize("method", ["coarse", "composite", "refined-composite"])
def test_missing_samples(method):
    courses = mixed_courses(3, 120, seed=9).astype(np.float64)
    courses[1, 17] = np.nan
    with pytest.raises(ValueError, match="course 1 holds nan at position 17"):
        nquillet.multiscale_entropy(courses, scales=[1, 2], method=method)
    got = nquillet.multiscale_entropy(courses, scales=[1, 2], method=method, nan_policy="propagate")
    assert np.all(np.isnan(got[1])) and np.all(np.isfinite(got[0]))
    omitted = nquillet.multiscale_entropy(courses, scales=[1, 2], method=method, nan_policy="omit")
    np.testing.assert_array_equal(omitted[:, 0], nquillet.sample_entropy(courses, nan_policy="omit"))


@pytest.mark.parametrize(
    "arguments, words",
    [
        ({"method": "fine"}, "method takes coarse, composite or refined-composite, not 'fine'"),
        ({"scales": [2, 1]}, "scales must ascend, each scale once: 1 follows 2"),
        ({"scales": [1, 1]}, "scales must ascend, each scale once: 1 follows 1"),
        ({"scales": [0, 1]}, "scales takes scales of 1 or more, not 0"),
        ({"scales": []}, "scales names no scale"),
        ({"m": 1}, "m takes 2 or more, not 1"),
        ({"tolerance": 0.1, "r": 0.3}, "tolerance is absolute"),
        ({"nan_policy": "drop"}, "nan_policy takes raise, propagate or omit, not 'drop'"),
        ({"rescale": True, "tolerance": 0.2}, "rescale takes each coarse-grained course's standard deviation"),
        ({"rescale": True, "scale": "one"}, "give r alone, not scale or tolerance"),
    ],
)
def test_refusals(arguments, words):
    with pytest.raises(ValueError, match=words.replace("(", r"\(")):
        nquillet.multiscale_entropy(np.zeros(50) + np.arange(50) % 7, **arguments)


@pytest.mark.filterwarnings("ignore:courses of 20 samples")
def test_a_scale_beyond_the_course_is_undefined():
    got = nquillet.multiscale_entropy(np.arange(20.0) % 5, scales=[1, 15], method="composite")
    assert np.isfinite(got[0]) and np.isnan(got[1])
