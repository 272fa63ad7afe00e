"""The Dask recipe of docs/python-field.md: blocks of courses through map_blocks and files through
client.map on a LocalCluster give the bits of one direct call; arguments and results pickle."""

import functools
import operator
import pickle

import numpy as np
import pytest

import nquillet
from conftest import mixed_courses


def same_bits(a, b):
    return all(np.asarray(x).tobytes() == np.asarray(y).tobytes() for x, y in zip(a, b))


def test_arguments_and_results_pickle():
    courses = mixed_courses(5, 150, 21)
    for value in (nquillet.entropy(courses), nquillet.match_counts(courses), nquillet.match_counts(courses[0])):
        again = pickle.loads(pickle.dumps(value))
        assert type(again) is type(value)
        assert all(np.asarray(a).tobytes() == np.asarray(b).tobytes() for a, b in zip(again, value))
    # Functions and their defaults travel to workers by pickle; a partial of one with its defaults
    # measures as the function does.
    call = pickle.loads(pickle.dumps(functools.partial(nquillet.sample_entropy, m=3, tolerance=0.4)))
    assert call(courses).tobytes() == nquillet.sample_entropy(courses, m=3, tolerance=0.4).tobytes()
    for default in nquillet.entropy.__defaults__:
        assert repr(pickle.loads(pickle.dumps(default))) == repr(default)
    # A default that travelled (a worker's copy of a call's arguments) still counts as not given.
    r, scale = pickle.loads(pickle.dumps(nquillet.entropy.__defaults__[1:3]))
    assert same_bits(nquillet.entropy(courses, r=r, scale=scale, tolerance=0.3), nquillet.entropy(courses, tolerance=0.3))


def test_blocks_of_courses_through_map_blocks():
    da = pytest.importorskip("dask.array", reason="Dask is not installed (Debian: python3-dask)")
    courses = mixed_courses(40, 300, 22)
    blocks = da.from_array(courses, chunks=(7, 300))
    lazy = blocks.map_blocks(nquillet.sample_entropy, drop_axis=1, dtype=np.float32)
    direct = nquillet.sample_entropy(courses)
    for scheduler in ("threads", "synchronous"):
        assert lazy.compute(scheduler=scheduler).tobytes() == direct.tobytes(), scheduler
    counts = blocks.map_blocks(lambda b: nquillet.match_counts(b).pairs_m, drop_axis=1, dtype=np.int64)
    assert (counts.compute(scheduler="threads") == nquillet.match_counts(courses).pairs_m).all()


# Debian's tornado warns about its own loop as distributed starts it.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_files_through_client_map_on_a_local_cluster(tmp_path):
    da = pytest.importorskip("dask.array", reason="Dask is not installed (Debian: python3-dask)")
    distributed = pytest.importorskip("distributed", reason="Dask's distributed is not installed (Debian: python3-distributed)")
    courses = mixed_courses(24, 400, 23)
    paths = []
    for k in range(4):
        paths.append(str(tmp_path / f"part{k}.tc"))
        nquillet.write_time_courses(paths[-1], courses[6 * k : 6 * (k + 1)])
    direct = nquillet.entropy(courses)
    # Two worker processes of two threads each: the module's calls run in both kinds of worker.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, dashboard_address=None,
                                  silence_logs=50) as cluster, distributed.Client(cluster, timeout="60s") as client:
        read = client.map(nquillet.read_time_courses, paths)
        samples = client.map(operator.itemgetter(0), read)
        measured = client.map(functools.partial(nquillet.entropy, threads=2), samples)
        parts = client.gather(measured, errors="raise")
        blocks = client.compute(
            da.from_array(courses, chunks=(5, 400)).map_blocks(
                nquillet.sample_entropy, drop_axis=1, dtype=np.float32
            )
        ).result(timeout=60)
    assert np.concatenate([p[0] for p in parts]).tobytes() == direct[0].tobytes()
    assert np.concatenate([p[1] for p in parts]).tobytes() == direct[1].tobytes()
    assert blocks.tobytes() == direct[0].tobytes()
