"""Every value the module returns has the bits of the real nQuillet's result file."""

import numpy as np
import pytest

import nquillet
from conftest import EXAMPLES, mixed_courses, result_bytes, run, run_tool


@pytest.mark.parametrize("m, r", [(2, 0.2), (3, 0.5), (1, 0.35), (4, 0.15)])
def test_generated_courses_match_the_tool(tool, tmp_path, m, r):
    # Lengths around the vector width and the shortest courses (t = m, m + 1) included.
    for s, t, seed in [(40, 300, 1), (14, 17, 2), (7, max(m, 2), 3), (7, max(m, 2) + 1, 4)]:
        courses = mixed_courses(s, t, seed)
        tc = tmp_path / "courses.tc"
        nquillet.write_time_courses(tc, courses)
        expected = run_tool(tool, tc, tmp_path / "courses.res", m, r)
        # The tool raises m below 2 to 2, which the module refuses: its m=2 is the tool's m=1.
        sampen, apen = nquillet.entropy(courses, m=max(m, 2), r=r)
        # The result header records the m the tool used: at least 2.
        assert result_bytes(max(m, 2), r, sampen, apen) == expected, (s, t)


def test_example_file_matches_the_tool(tool, tmp_path):
    courses, scales = nquillet.read_time_courses(EXAMPLES / "regularity.tc")
    expected = run_tool(tool, EXAMPLES / "regularity.tc", tmp_path / "regularity.res")
    assert result_bytes(2, 0.2, *nquillet.entropy(courses, scale=scales)) == expected
    # The file's scale values are the population standard deviations that "sd" computes.
    assert result_bytes(2, 0.2, *nquillet.entropy(courses)) == expected


@pytest.mark.parametrize("rule", ["sd", "sd1", "one"])
def test_sunspots_match_the_data_tool_and_the_tool(tool, data_tool, tmp_path, rule):
    # The sunspot table through nQuillet-data pack and nQuillet, against the same table as a NumPy array.
    tc, res = tmp_path / "sunspots.tc", tmp_path / "sunspots.res"
    status, _, err = run(data_tool, "pack", "--scale", rule, EXAMPLES / "sunspots.csv", tc)
    assert status == 0, err
    expected = run_tool(tool, tc, res)
    sunspots = np.loadtxt(EXAMPLES / "sunspots.csv", skiprows=4)
    sampen, apen = nquillet.entropy(sunspots, scale=rule)
    assert result_bytes(2, 0.2, np.array([sampen]), np.array([apen])) == expected
    # The scale value too: the packed file holds what the module computes.
    _, scales = nquillet.read_time_courses(tc)
    packed = tmp_path / "again.tc"
    nquillet.write_time_courses(packed, sunspots, scales if rule != "sd" else None)
    assert packed.read_bytes() == tc.read_bytes()


def test_sd_is_summed_in_double_in_ascending_order(tmp_path):
    # The rule itself, written out: the same bits as the module's "sd" and "sd1".
    courses = mixed_courses(14, 101, 13)
    courses[0, :3] = [16777216.0, 1.0, 1.0]  # a float sum would lose the ones
    for rule, less in (("sd", 0), ("sd1", 1)):
        expected = []
        for course in courses.astype(np.float64).tolist():
            mean = 0.0
            for v in course:
                mean += v
            mean /= len(course)
            squares = 0.0
            for v in course:
                squares += (v - mean) * (v - mean)
            expected.append(np.float32(np.sqrt(squares / (len(course) - less))))
        expected = np.array(expected)
        got = nquillet.entropy(courses, scale=rule)
        given = nquillet.entropy(courses, scale=expected)
        assert got[0].tobytes() == given[0].tobytes() and got[1].tobytes() == given[1].tobytes()
        if rule == "sd":
            # What write_time_courses puts in the file when no scale values are given.
            nquillet.write_time_courses(tmp_path / "c.tc", courses)
            assert nquillet.read_time_courses(tmp_path / "c.tc")[1].tobytes() == expected.tobytes()


def test_sunspot_values_are_the_readmes():
    sunspots = np.loadtxt(EXAMPLES / "sunspots.csv", skiprows=4)
    sampen, apen = nquillet.entropy(sunspots)
    assert (float(sampen), float(apen)) == (float(np.float32(0.8392237)), float(np.float32(0.79082394)))


@pytest.mark.parametrize("threads", [2, 3, 8, 0])
def test_threads_give_the_bits_of_one_thread(threads):
    courses = mixed_courses(203, 257, 5)
    courses[17, 3] = np.nan
    one = nquillet.entropy(courses, nan_policy="omit", threads=1)
    many = nquillet.entropy(courses, nan_policy="omit", threads=threads)
    for a, b in zip(one, many):
        assert a.tobytes() == b.tobytes()


@pytest.mark.parametrize("threads", [4, 0])
def test_one_long_course_on_threads_gives_the_bits_of_one_thread(threads):
    # Long enough for its templates to be shared among the threads: white noise (the grid), a
    # quarter of it missing (the grid and the tree), and two such courses sharing the threads.
    rng = np.random.default_rng(9)
    noise = rng.standard_normal(60_000)
    holes = noise.copy()
    holes[rng.integers(0, holes.size, holes.size // 4)] = np.nan
    for x, policy in ((noise, "raise"), (holes, "omit"), (np.stack([noise, holes]), "omit")):
        one = nquillet.entropy(x, nan_policy=policy, threads=1)
        many = nquillet.entropy(x, nan_policy=policy, threads=threads)
        assert (one[0].tobytes(), one[1].tobytes()) == (many[0].tobytes(), many[1].tobytes())
        pairs_one = nquillet.match_counts(x, nan_policy=policy, threads=1)
        pairs_many = nquillet.match_counts(x, nan_policy=policy, threads=threads)
        assert (pairs_one.pairs_m.tobytes(), pairs_one.pairs_m1.tobytes()) == (
            pairs_many.pairs_m.tobytes(), pairs_many.pairs_m1.tobytes())


def test_the_bits_of_each_course_do_not_depend_on_the_others():
    courses = mixed_courses(21, 200, 6)
    together = nquillet.entropy(courses, threads=4)
    for k in range(courses.shape[0]):
        alone = nquillet.entropy(courses[k])
        assert (together[0][k].tobytes(), together[1][k].tobytes()) == (alone[0].tobytes(), alone[1].tobytes())


def test_samples_are_rounded_once_to_single_precision():
    rng = np.random.default_rng(8)
    doubles = rng.standard_normal((5, 300))
    expected = nquillet.entropy(doubles.astype(np.float32), scale=0.9)
    for given in (doubles, doubles.tolist(), doubles.astype(np.longdouble)):
        got = nquillet.entropy(given, scale=0.9)
        assert got[0].tobytes() == expected[0].tobytes() and got[1].tobytes() == expected[1].tobytes()
    integers = rng.integers(-(2**40), 2**40, (3, 100))
    got = nquillet.entropy(integers, scale=1e11)
    expected = nquillet.entropy(integers.astype(np.float32), scale=1e11)
    assert got[0].tobytes() == expected[0].tobytes()


def test_r_and_a_scale_number_are_rounded_to_single_precision(tool, tmp_path):
    courses = mixed_courses(7, 120, 9)
    tc = tmp_path / "c.tc"
    nquillet.write_time_courses(tc, courses, np.full(7, np.float32(0.3)))
    expected = run_tool(tool, tc, tmp_path / "c.res", 2, 0.7)
    got = nquillet.entropy(courses, r=0.7, scale=0.3)
    assert result_bytes(2, 0.7, *got) == expected
