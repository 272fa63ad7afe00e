"""The interpreter's lock is released while courses are measured, on no more threads than are of use."""

import os
import threading
import time

import numpy as np

import nquillet


def long_measurement():
    """A constant course, whose templates all match: its cost grows as t², so double t until one
    measurement takes a tenth of a second."""
    t = 4000
    while True:
        course = np.zeros(t, dtype=np.float32)
        started = time.perf_counter()
        nquillet.entropy(course, scale="one")
        if time.perf_counter() - started > 0.1 or t >= 512000:
            return course
        t *= 2


def test_other_python_threads_run_while_measuring():
    course = long_measurement()
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        began = time.perf_counter()
        nquillet.entropy(course, scale="one")
        ended = time.perf_counter()
    finally:
        done.set()
        ticker.join()
    # Holding the lock would stop the ticker for the whole measurement.
    gaps = np.diff([began] + [t for t in ticks if began <= t <= ended] + [ended])
    assert gaps.max() < 0.5 * (ended - began), (gaps.max(), ended - began)


def test_threads_are_capped_at_the_usable_cores():
    # The process's threads, counted while a call asks for far more than it can use.
    cores = len(os.sched_getaffinity(0))
    before = len(os.listdir("/proc/self/task"))
    counts = []
    done = threading.Event()

    def count():
        while not done.is_set():
            counts.append(len(os.listdir("/proc/self/task")))
            time.sleep(0.0005)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        for x in (np.random.default_rng(8).standard_normal((20000, 200)), np.zeros((3, 40000), dtype=np.float32)):
            for threads in (20000, 0):
                nquillet.entropy(x, scale="one", threads=threads)
    finally:
        done.set()
        counter.join()
    # The counter and the threads that measure; the calling thread may wait for them. The threads
    # a course's steps start and join one after another may overlap the next step's for a moment
    # (a joined thread leaves /proc an instant after it): a few more, never a thread a course
    # beyond the cores.
    assert max(counts) <= before + 1 + cores + 3, (max(counts), before, cores)
