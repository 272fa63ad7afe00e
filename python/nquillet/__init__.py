"""Sample entropy and approximate entropy of time courses, bit for bit as ``nQuillet`` computes them.

The functions take NumPy arrays (or anything ``numpy.asarray`` takes) and run the same engine as
the command-line tool: for the same samples, scale values, ``m`` and ``r`` every value has the
same bits as the tool's result file, on every build and with any number of threads. The time-course
and result files of the tool are read and written with :func:`read_time_courses`,
:func:`write_time_courses` and :func:`read_results`.

Samples are rounded once to single precision (``float32``), as the tool's files hold them; the
estimates are ``float32`` too. A pandas ``DataFrame`` (one course per column) gives a ``Series`` of
one value per column, a masked array's masked samples are missing values: pandas itself is only
used when the caller passes its objects.
"""

import math
import numbers
import operator
import os
import sys
import typing
import warnings

import numpy as np

from . import _nquillet

__version__ = _nquillet.__version__

__all__ = [
    "entropy",
    "sample_entropy",
    "approximate_entropy",
    "match_counts",
    "MatchCounts",
    "multiscale_entropy",
    "complexity_index",
    "cross_sample_entropy",
    "read_time_courses",
    "write_time_courses",
    "read_results",
    "__version__",
]

_POLICIES = {
    "raise": _nquillet.MissingPolicy.raise_,
    "propagate": _nquillet.MissingPolicy.propagate,
    "omit": _nquillet.MissingPolicy.omit,
}
# The scale rules by the names every front end takes (sd, sd1, one); None: the caller gives the values.
_SCALE_RULES = dict(_nquillet.ScaleRule.__members__)
_LARGEST_INT32 = 2**31 - 1


class _Default:
    """A default that the call can tell from the same value given: ``tolerance`` excludes ``r``
    and ``scale`` only when they are given. Shown as the value itself in ``help()``."""

    def __init__(self, name, value):
        self.name = name
        self.value = value

    def __repr__(self):
        return repr(self.value)

    def __reduce__(self):
        # Unpickled as the module's own, so that a default that travelled is still no value given.
        return self.name


_R = _Default("_R", 0.2)
_SCALE = _Default("_SCALE", "sd")


class MatchCounts(typing.NamedTuple):
    """What :func:`match_counts` returns: per course, the matching template pairs at length m and
    at length m + 1 among the same templates, and the number of those templates."""

    pairs_m: typing.Any
    pairs_m1: typing.Any
    templates: typing.Any


def _unmasked(values):
    """A masked array's values as floats, its masked samples NaN: missing values, never measured."""
    if values.dtype.kind not in "iuf":
        return np.asarray(values)
    wide = values.dtype if values.dtype.kind == "f" else np.float64
    return np.ma.filled(values.astype(wide), np.nan)


def _numbers(values, what):
    """``values`` as an array, refused unless it holds integers or real floating-point numbers."""
    array = _unmasked(values) if isinstance(values, np.ma.MaskedArray) else np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise ValueError(f"{what} holds {array.dtype} values, not numbers")
    return array


def _pandas(x):
    """pandas, when ``x`` is one of its Series or DataFrames; else None. pandas is not imported
    here: a caller holding one of its objects has imported it."""
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(x, (pandas.Series, pandas.DataFrame)):
        return pandas
    return None


def _frame_values(pandas, x):
    """A Series' or DataFrame's values as float64, its missing values (NaN, None, pd.NA) NaN."""
    kinds = x.dtypes.items() if isinstance(x, pandas.DataFrame) else [(None, x.dtype)]
    for name, dtype in kinds:
        if not pandas.api.types.is_numeric_dtype(dtype) or pandas.api.types.is_bool_dtype(dtype):
            column = "" if name is None else f" in the column {name!r}"
            raise ValueError(f"x holds {dtype} values{column}, not numbers")
    return x.to_numpy(dtype=np.float64, na_value=np.nan)


class _Courses:
    """The courses of x: ``samples``, a C-ordered (s, t) float32 array (x's own memory when x
    is one, which the compiled half copies course by course before measuring);
    ``given``, x's values before rounding with the samples along the last axis; ``batch``, the
    shape of x without axis; ``kept``, that of x with axis of length 1 (a ``keepdims`` result);
    ``mask``, the masked samples of a masked x, shaped as ``given``, or None."""

    def __init__(self, x, axis, center=False, name="x"):
        self.name = name
        self.mask = None
        if isinstance(x, np.ma.MaskedArray):
            self.mask = np.ma.getmaskarray(x)
        array = _numbers(x, name)
        if array.ndim == 0:
            raise ValueError(f"{name} is a single number, not a time course")
        axis = operator.index(axis)
        if not -array.ndim <= axis < array.ndim:
            raise ValueError(f"axis {axis} is out of bounds for {name} of {array.ndim} dimensions")
        axis %= array.ndim
        self.kept = array.shape[:axis] + (1,) + array.shape[axis + 1 :]
        self.given = np.moveaxis(array, axis, -1)
        if self.mask is not None:
            self.mask = np.moveaxis(self.mask, axis, -1)
        self.batch = self.given.shape[:-1]
        if center:
            self.given = _centered(self.given)
        # Values beyond float32's range become infinite, as the files hold them; the overflow is
        # no news to the caller.
        with np.errstate(all="ignore"):
            samples = np.ascontiguousarray(self.given, dtype=np.float32)
        self.samples = samples.reshape(math.prod(self.batch), self.given.shape[-1])

    def where(self, course):
        """How a message names a course."""
        if not self.batch:
            return self.name
        where = f"course {course if len(self.batch) == 1 else np.unravel_index(course, self.batch)}"
        return where if self.name == "x" else f"{where} of {self.name}"

    def at(self, course, position):
        """The given value at a position, and whether it is masked."""
        index = np.unravel_index(course, self.batch) + (position,) if self.batch else (position,)
        masked = self.mask is not None and bool(self.mask[index])
        return self.given[index], masked

    def rounding_loss(self):
        """(course, distinct values given, distinct values after rounding, courses so reported) for
        the first course that rounding to float32 leaves with fewer than half its distinct values,
        or None."""
        kind, size = self.given.dtype.kind, self.given.dtype.itemsize
        if self.samples.size == 0 or (kind == "f" and size <= 4) or (kind in "iu" and size <= 2):
            return None  # float32 holds every such value as it is
        with np.errstate(all="ignore"):
            given = np.asarray(self.given, dtype=np.float64).reshape(self.samples.shape)
        return _rounding_loss(_nquillet.rounding_loss(given, self.samples))


def _centered(given):
    """Each course less the mean of its finite samples, formed in double precision, so that a
    large offset is gone before the samples are rounded to float32. A course without a finite
    sample is left as it is."""
    values = np.asarray(given, dtype=np.float64)
    with np.errstate(all="ignore"):
        finite = np.isfinite(values)
        count = finite.sum(axis=-1, keepdims=True)
        total = np.where(finite, values, 0.0).sum(axis=-1, keepdims=True)
        mean = np.where(count > 0, total / np.maximum(count, 1), 0.0)
        return values - mean


def _rounding_loss(found):
    """The compiled half's (course, before, after, courses), or None when no course is so left."""
    course, before, after, count = found
    return None if count == 0 else (course, before, after, count)


def _scales(scale, courses):
    """The rule for the scale values and, for given ones, a float32 array of s values."""
    s = courses.samples.shape[0]
    if isinstance(scale, str):
        if scale in _SCALE_RULES:
            return _SCALE_RULES[scale], None
        raise ValueError(f"scale takes {_nquillet.scale_rule_choices}, a number, or one value per course, not {scale!r}")
    values = _numbers(scale, "scale")
    with np.errstate(all="ignore"):
        if values.ndim == 0:
            return None, np.full(s, values, dtype=np.float32)
        if values.size != s:
            raise ValueError(f"{values.size} scale values for {s} courses")
        # One value per course, as x without axis is shaped, or as a reduction with keepdims gives it.
        if values.shape not in (courses.batch, courses.kept):
            raise ValueError(f"scale has the shape {values.shape}, but x without axis has the shape {courses.batch}")
        return None, np.ascontiguousarray(values, dtype=np.float32).reshape(s)


def _tolerance(r):
    """r rounded to float32; a 0-d array is its one number."""
    if isinstance(r, np.ndarray) and r.ndim == 0 and r.dtype.kind in "iuf":
        r = r[()]
    if not isinstance(r, numbers.Real):
        raise ValueError(f"r takes a number, not {r!r}")
    with np.errstate(all="ignore"):
        return float(np.float32(r))


def _usable_cores():
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)


def _threads(threads, s):
    """The threads to measure s courses on: as many as asked (0: as many as the process may use
    cores), but never more than those cores; the threads beyond one a course count the courses'
    pairs together."""
    threads = operator.index(threads)
    if threads < 0:
        raise ValueError(f"threads takes 0 (all cores) or a number of threads, not {threads}")
    cores = _usable_cores()
    threads = cores if threads == 0 else min(threads, cores)
    return max(1, min(threads, _LARGEST_INT32)) if s > 0 else 1


def _shaped(values, batch):
    """One value per course in the shape of x without axis; a NumPy scalar for a single course."""
    values = values.reshape(batch)
    return values[()] if values.ndim == 0 else values


def _dimension(m):
    """m as the engine takes it: 2 or more. The tool raises smaller values to 2; a call here is
    refused instead, so that no one takes an estimate at 2 for one at the m asked for."""
    m = operator.index(m)
    if m < _nquillet.least_m:
        raise ValueError(_nquillet.dimension_below_least(str(m)))
    return min(m, _LARGEST_INT32)


def _delay(delay):
    """delay as the engine takes it: a whole number of samples, 1 or more. A bool is refused
    (True would be taken as 1 without a word)."""
    if isinstance(delay, (bool, np.bool_)):
        raise TypeError(f"delay takes a whole number of samples, not {delay!r}")
    delay = operator.index(delay)
    if delay < 1:
        raise ValueError(f"delay takes 1 or more samples between a template's components, not {delay}")
    # Beyond every course's length: refused as too short.
    return min(delay, _LARGEST_INT32)


def _refuse_short(t, m, delay):
    """The tools' ValueError for courses of t samples, fewer than m * delay."""
    if t < m * delay:
        raise ValueError(_nquillet.shorter_than_dimension(t, m, delay))


def _tolerance_rule(r, scale, tolerance):
    """(r, scale) as the engine takes them; an absolute tolerance is scale = tolerance, r = 1."""
    if tolerance is None:
        return _tolerance(r.value if r is _R else r), scale.value if scale is _SCALE else scale
    if r is not _R or scale is not _SCALE:
        raise ValueError("tolerance is absolute and takes the place of r and scale: give tolerance, or r and scale")
    if isinstance(tolerance, str):
        raise ValueError(f"tolerance takes a number or one value per course, not {tolerance!r}")
    return 1.0, tolerance


def _ragged(x, axis):
    """The arrays of a list or tuple of 1-D courses of different lengths, or None when x is
    anything else (a list of courses of one length is an array like any other)."""
    if not isinstance(x, (list, tuple)) or len(x) == 0:
        return None
    if any(np.ndim(item) != 1 for item in x):
        return None
    if len({len(item) for item in x}) == 1:
        return None
    if axis not in (None, -1, 0):
        raise ValueError(f"axis {axis} is out of bounds for a list of 1-D courses")
    return [_numbers(item, f"course {k}") for k, item in enumerate(x)]


def _run(count, x, m, r, scale, tolerance, center, axis, nan_policy, threads, delay):
    """What entropy (count False) or match_counts (count True) returns. The warnings name the
    caller of the public function."""
    m = _dimension(m)
    delay = _delay(delay)
    r, scale = _tolerance_rule(r, scale, tolerance)
    if nan_policy not in _POLICIES:
        raise ValueError(f"nan_policy takes raise, propagate or omit, not {nan_policy!r}")
    pieces = _ragged(x, axis)
    if pieces is not None:
        return _run_ragged(count, pieces, m, r, scale, center, nan_policy, threads, delay)
    x, axis, labels, pandas = _frame(x, axis)
    courses = _Courses(x, axis, center)
    rule, scales = _scales(scale, courses)
    s = courses.samples.shape[0]
    first, second = _batch(count, courses, m, r, rule, scales, nan_policy, _threads(threads, s), delay)
    if s > 0:
        _warn(courses, 3, courses.samples.shape[1])
    if count:
        templates = np.full(s, courses.samples.shape[1] - m * delay, dtype=np.int64)
        results = (first, second, templates)
    else:
        results = (first, second)
    if labels is not None:
        names = ("pairs_m", "pairs_m1", "templates") if count else ("sample_entropy", "approximate_entropy")
        results = tuple(pandas.Series(v, index=labels, name=n) for v, n in zip(results, names))
    else:
        results = tuple(_shaped(v, courses.batch) for v in results)
    return MatchCounts(*results) if count else results


def _batch(count, courses, m, r, rule, scales, nan_policy, threads, delay):
    """One call of the compiled half on courses of one length; raises what it reports."""
    run = _nquillet.count if count else _nquillet.measure
    first, second, bad_course, bad_position, bad_value = run(
        courses.samples, m, r, scales, rule, _POLICIES[nan_policy], threads, delay
    )
    _raise_bad(courses, bad_course, bad_position, bad_value)
    return first, second


def _raise_bad(courses, bad_course, bad_position, bad_value):
    """The ValueError for the first course holding a non-finite sample, if there is one."""
    if bad_course >= 0:
        given, masked = courses.at(bad_course, bad_position)
        if masked:
            what = "a masked value"
        elif math.isfinite(given):
            what = f"{given}, beyond single precision,"
        else:
            what = f"{np.float32(bad_value)}"
        raise ValueError(
            f"{courses.where(bad_course)} holds {what} at position {bad_position}; nan_policy='propagate' gives "
            "NaN for such courses, nan_policy='omit' measures them with the missing samples left out of the distance"
        )


def _warn(courses, depth, t):
    """The warnings about short courses (the shortest of t samples) and about rounding, each once
    per call, said where the caller of the public function called it, depth frames up from here."""
    warning = _nquillet.short_courses_warning(t)
    if warning:
        warnings.warn(warning, stacklevel=depth + 1)
    lost = courses.rounding_loss()
    if lost is not None:
        course, before, after, count = lost
        more = f" (and {count - 1} more course{'s' if count > 2 else ''} likewise)" if count > 1 else ""
        warnings.warn(
            f"rounding to single precision (float32) leaves {courses.where(course)} with {after} distinct "
            f"values of {before}{more}, and the estimates see only those: center=True removes each course's mean "
            "in double precision before rounding (or subtract an offset, such as each course's first value)",
            stacklevel=depth + 1,
        )


class _RaggedCourses:
    """Courses of different lengths, as the compiled half takes them: ``samples``, all of them
    one after the other in float32; ``starts`` and ``lengths``, where each lies. ``given`` holds
    each course's values before rounding (centered when asked)."""

    def __init__(self, pieces, center):
        self.given = [_centered(piece) if center else piece for piece in pieces]
        self.lengths = np.array([piece.shape[0] for piece in pieces], dtype=np.int32)
        self.starts = np.zeros(len(pieces), dtype=np.int64)
        np.cumsum(self.lengths[:-1], out=self.starts[1:])
        with np.errstate(all="ignore"):  # beyond float32's range: infinite, as the files hold it
            self.samples = np.concatenate([np.asarray(g, dtype=np.float32) for g in self.given])

    def where(self, course):
        return f"course {course}"

    def at(self, course, position):
        return self.given[course][position], False

    def rounding_loss(self):
        """As _Courses.rounding_loss, over the courses of the list."""
        if all((g.dtype.kind == "f" and g.dtype.itemsize <= 4) or (g.dtype.kind in "iu" and g.dtype.itemsize <= 2)
               for g in self.given):
            return None
        with np.errstate(all="ignore"):
            given = np.concatenate([np.asarray(g, dtype=np.float64) for g in self.given])
        return _rounding_loss(_nquillet.rounding_loss(given, self.samples, self.starts, self.lengths))


def _run_ragged(count, pieces, m, r, scale, center, nan_policy, threads, delay):
    """Courses of different lengths in one call of the compiled half, handed to the threads one
    course at a time, each measured exactly as alone; one value per course in the list's order."""
    s = len(pieces)
    courses = _RaggedCourses(pieces, center)
    if isinstance(scale, str):
        if scale not in _SCALE_RULES:
            raise ValueError(f"scale takes {_nquillet.scale_rule_choices}, a number, or one value per course, not {scale!r}")
        rule, scales = _SCALE_RULES[scale], None
    else:
        values = _numbers(scale, "scale")
        if values.ndim != 0 and values.size != s:
            raise ValueError(f"{values.size} scale values for {s} courses")
        with np.errstate(all="ignore"):
            scales = np.ascontiguousarray(np.broadcast_to(values, (s,)).reshape(s), dtype=np.float32)
        rule = None
    run = _nquillet.count if count else _nquillet.measure
    first, second, bad_course, bad_position, bad_value = run(
        courses.samples, m, r, scales, rule, _POLICIES[nan_policy], _threads(threads, s), delay, courses.starts,
        courses.lengths
    )
    _raise_bad(courses, bad_course, bad_position, bad_value)
    if s > 0:
        _warn(courses, 4, int(courses.lengths.min()))
    if count:
        return MatchCounts(first, second, courses.lengths.astype(np.int64) - m * delay)
    return first, second


def entropy(
    x, m=2, r=_R, scale=_SCALE, axis=None, nan_policy="raise", threads=1, *, tolerance=None, center=False, delay=1
):
    """Sample entropy and approximate entropy of every time course in ``x``.

    Each course is measured exactly as ``nQuillet`` measures a course of its time-course file:
    with the same scale values, ``m`` and ``r`` the results have the same bits as its result file.

    Parameters
    ----------
    x : array_like, pandas.DataFrame or pandas.Series
        One time course (1-D) or several along ``axis``. Integer or real floating-point values,
        each rounded once to single precision (``float32``). A masked array's masked samples are
        missing values, as NaN is (see ``nan_policy``): what the mask hides is never measured. A
        ``DataFrame`` holds one course per column (time along the rows, as pandas holds series)
        and a ``Series`` one course; their missing values (NaN, None, ``pd.NA``) are missing
        samples. A list (or tuple) of 1-D courses of different lengths, such as one heart-beat
        series per subject, is measured in one call, each course exactly as alone, the courses
        handed to the threads one at a time; the results are 1-D, one value per course in the
        list's order (``scale`` then takes a name, a number or one value per course).
    m : int, optional
        Embedding dimension: templates of length m and m + 1 are matched. Values below 2 are
        refused (``ValueError``): templates of one sample are not measured. The command-line tool
        raises such values to 2; ``m=2`` gives its results.
    r : float, optional
        Tolerance factor (a number or a 0-d array), rounded to ``float32``: two templates match when their Chebyshev
        distance is at most ``r * scale`` (one single-precision multiplication). A NaN or
        negative tolerance matches nothing.
    scale : {"sd", "sd1", "one"}, float or array_like, optional
        Each course's scale value. ``"sd"``: its population standard deviation, computed in
        double precision from the float32 samples and rounded once, as ``nQuillet-data pack``
        computes it; ``"sd1"``: the sample standard deviation (n - 1); ``"one"``: 1.0; a number:
        that value for every course; an array: one value per course, in the shape of ``x``
        without ``axis`` or with ``axis`` of length 1 (as ``x.std(axis=axis, keepdims=True)``
        gives it).
    axis : int, optional
        The axis along which the samples of each course lie; by default the last one, and for a
        ``DataFrame`` its rows (0: one course per column; 1: one per row).
    nan_policy : {"raise", "propagate", "omit"}, optional
        What a course holding a NaN or infinite sample gets. ``"raise"``: ``ValueError`` naming
        the first such course and the position of the sample (0-based). ``"propagate"``: NaN for
        both estimates of that course. ``"omit"``: the course is measured as it is, with the
        tool's own rule: a NaN difference is left out of the distance, so the other samples of
        two templates decide whether they match (an infinite sample matches nothing but another
        infinity of the same sign, whose difference is NaN); ``"sd"`` and ``"sd1"`` are then taken
        over the finite samples only. Templates holding a missing sample are compared on fewer
        components and so match more easily: both estimates come out lower, the course looking
        more regular than it is, and more so the more samples are missing (white noise of 5000
        samples: sample entropy 2.19 whole, 1.62 with 5 % and 0.85 with 20 % of its samples
        NaN; approximate entropy 2.11, 1.79 and 1.01).
    threads : int, optional
        Courses measured at once, each on a thread of its own; 0: as many as the process may use
        cores. Where there are fewer courses than threads (one long recording, a few), the spare
        threads share the courses' templates: one course of 10^6 samples is measured about 3
        times faster on 4 threads than on 1. Never more threads are started than the process may
        use cores (``os.sched_getaffinity``). The results have the same bits whatever the number. The
        interpreter's lock is released while measuring, and Ctrl-C (``KeyboardInterrupt``) ends
        a long measurement within a fraction of a second, with nothing returned.
    tolerance : float or array_like, optional
        An absolute tolerance (one number, or one value per course as ``scale`` takes them),
        rounded to ``float32``: two templates match when their distance is at most it. It takes
        the place of ``r`` and ``scale``, and giving it with either is refused; the same as
        ``scale=tolerance, r=1.0``.
    center : bool, optional
        Subtract each course's mean (over its finite samples) in double precision before the
        samples are rounded to ``float32``. A float64 course far from zero keeps too few digits
        in float32 (noise of sd 0.01 on an offset of 1e5: sample entropy 1.55 as given, 2.20
        centered); the rounding warning points here. The default, False, rounds the values as
        given, which gives the tools' bits for the same values.
    delay : int, optional
        The time delay tau, in samples, between the components of a template: the template
        starting at i is x[i], x[i + tau], ..., x[i + (m - 1) tau] at length m, and has
        x[i + m tau] as its (m + 1)-th component. Sample entropy counts pairs among the first
        t - m tau templates (those with an (m + 1)-th component); approximate entropy's Phi(m)
        is over the t - (m - 1) tau templates of length m and Phi(m + 1) over the t - m tau of
        length m + 1. Everything else is as at the default, 1, which gives the tool's bits.
        Oversampled signals (EEG, fMRI at a short repetition time) take a larger delay, so that
        a template's components are not nearly the same sample. Courses need at least m tau
        samples; a bool is refused (``TypeError``).

    Returns
    -------
    sample_entropy, approximate_entropy : numpy.ndarray of float32
        One value per course, in the shape of ``x`` without ``axis``; NumPy ``float32`` scalars
        for a single course (a 1-D array or a ``Series``); for a ``DataFrame``, ``Series``
        indexed by its column names (by its index with ``axis=1``). Degenerate courses give
        IEEE special values, as in the tool: NaN sample entropy when no two templates of length
        m match, +inf when some do but none of length m + 1.

    Warns
    -----
    UserWarning
        Once per call: when the courses are shorter than 100 samples, in the words of
        ``nQuillet-data pack``; and when rounding to ``float32`` leaves a course with fewer than
        half the distinct values it had (a large offset such as 1e8 + unit noise, or
        millisecond timestamps as int64), so that the estimates see a coarser course than the
        one given. A course is looked at for that only when rounding may move one of its samples
        by more than a millionth of its range (half float32's spacing at its largest magnitude);
        NumPy's own warnings about the rounding are kept from the caller.

    Notes
    -----
    Each course is copied to its thread's own buffer before it is measured. An array that
    another thread or process writes meanwhile (a shared buffer, a ``numpy.memmap`` of a file
    being written) may therefore give any number for the courses it changes, but never a crash.

    Raises
    ------
    ValueError
        ``x`` or ``scale`` is not numeric or has the wrong shape, the courses have fewer than
        m * delay samples, m is below 2, delay below 1, ``tolerance`` is given with ``r`` or ``scale``,
        ``scale`` or ``nan_policy`` is not one of the choices, or a sample is NaN, infinite
        (beyond float32's range included) or masked under ``nan_policy="raise"``.
    MemoryError
        The work memory of a thread cannot be had.
    KeyboardInterrupt
        Ctrl-C during the measurement.

    See Also
    --------
    sample_entropy, approximate_entropy : one of the two estimates.

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> t = np.arange(1000)
    >>> sampen, apen = nquillet.entropy(np.sin(2 * np.pi * t / 50))
    >>> print(sampen, apen)
    0.24776787 0.26854968
    >>> courses = np.random.default_rng(7).standard_normal((3, 500))
    >>> sampen, apen = nquillet.entropy(courses, m=2, r=0.2, threads=0)
    >>> sampen.shape, sampen.dtype
    ((3,), dtype('float32'))
    """
    return _run(False, x, m, r, scale, tolerance, center, axis, nan_policy, threads, delay)


def sample_entropy(
    x, m=2, r=_R, scale=_SCALE, axis=None, nan_policy="raise", threads=1, *, tolerance=None, center=False, delay=1
):
    """Sample entropy of every time course in ``x``: ln(A / B).

    A is the number of matching template pairs of length m and B that of length m + 1, both
    among the first t - m * delay templates (self-matches never count). Takes the arguments of
    :func:`entropy` and returns its first result.

    Parameters
    ----------
    x, m, r, scale, axis, nan_policy, threads, tolerance, center, delay
        As for :func:`entropy`.

    Returns
    -------
    numpy.ndarray of float32
        One value per course, in the shape of ``x`` without ``axis`` (a NumPy scalar for one course).

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> print(nquillet.sample_entropy([0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3], r=1.0, scale="one"))
    0.21130908
    """
    return _run(False, x, m, r, scale, tolerance, center, axis, nan_policy, threads, delay)[0]


def approximate_entropy(
    x, m=2, r=_R, scale=_SCALE, axis=None, nan_policy="raise", threads=1, *, tolerance=None, center=False, delay=1
):
    """Approximate entropy of every time course in ``x``: Phi(m) - Phi(m + 1).

    Phi(k) is the mean over the templates of length k of ln(C / n), where C counts the templates
    of length k within the tolerance (the template itself included) and n is the number of
    templates: t - (m - 1) * delay of length m, t - m * delay of length m + 1. Takes the
    arguments of :func:`entropy` and returns its second result.

    Parameters
    ----------
    x, m, r, scale, axis, nan_policy, threads, tolerance, center, delay
        As for :func:`entropy`.

    Returns
    -------
    numpy.ndarray of float32
        One value per course, in the shape of ``x`` without ``axis`` (a NumPy scalar for one course).

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> print(nquillet.approximate_entropy([0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3], r=1.0, scale="one"))
    0.07341772
    """
    return _run(False, x, m, r, scale, tolerance, center, axis, nan_policy, threads, delay)[1]


def match_counts(
    x, m=2, r=_R, scale=_SCALE, axis=None, nan_policy="raise", threads=1, *, tolerance=None, center=False, delay=1
):
    """The two counts of matching template pairs whose ratio's logarithm is the sample entropy.

    For each course of t samples, among its first t - m * delay templates (each with an
    (m + 1)-th component when counted at length m + 1, so that both counts are over the same
    templates; see ``delay`` in :func:`entropy`): ``pairs_m``, the
    pairs of templates of length m within the tolerance, and ``pairs_m1``, those of length
    m + 1; each pair counted once, a template never with itself. They are the engine's own
    counts, the ones :func:`sample_entropy` takes the logarithm of, and exact (int64).

    Pooling: studies of many short segments (epochs, beats) add the counts over the segments
    and take one logarithm, ``np.log(pairs_m.sum() / pairs_m1.sum())``, the pooled sample
    entropy; a per-segment estimate of a few hundred samples is mostly noise. For one course,
    ``np.log(pairs_m / pairs_m1)`` is its sample entropy; :func:`sample_entropy` gives it in
    single precision, the ratio of the counts as ``float32`` (exact below 2**24 pairs).

    Parameters
    ----------
    x, m, r, scale, axis, nan_policy, threads, tolerance, center, delay
        As for :func:`entropy`. The tolerance is each course's own (``scale="sd"``: its standard
        deviation); to pool segments at one tolerance, give it (``tolerance=0.2 * sd``).

    Returns
    -------
    MatchCounts
        A named tuple ``(pairs_m, pairs_m1, templates)`` of int64 arrays of one value per course,
        in the shape of ``x`` without ``axis`` (NumPy int64 scalars for a single course; ``Series``
        for a ``DataFrame``). ``templates`` is t - m * delay, the number of templates counted. A course
        that ``nan_policy="propagate"`` leaves unmeasured gets -1 for both counts: drop such
        courses (``pairs_m >= 0``) before adding.

    Raises
    ------
    ValueError
        As for :func:`entropy`.
    MemoryError
        The work memory of a thread cannot be had.
    KeyboardInterrupt
        Ctrl-C during the counting.

    See Also
    --------
    sample_entropy : the logarithm of the counts' ratio, per course.

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> segments = np.random.default_rng(5).standard_normal((40, 200))
    >>> counts = nquillet.match_counts(segments, tolerance=0.2)
    >>> print(counts.pairs_m.dtype, int(counts.templates[0]))
    int64 198
    >>> pooled = np.log(counts.pairs_m.sum() / counts.pairs_m1.sum())
    >>> print(round(float(pooled), 4))
    2.2436
    >>> one = nquillet.match_counts(segments[0], tolerance=0.2)
    >>> bool(np.float32(np.log(one.pairs_m / one.pairs_m1)) == nquillet.sample_entropy(segments[0], tolerance=0.2))
    True
    """
    return _run(True, x, m, r, scale, tolerance, center, axis, nan_policy, threads, delay)


def read_time_courses(path):
    """Read a time-course file of ``nQuillet``.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file; bytes after the samples are ignored.

    Returns
    -------
    courses : numpy.ndarray of float32, shape (s, t)
        The samples, one course per row.
    scales : numpy.ndarray of float32, shape (s,)
        The scale value of each course.

    Raises
    ------
    OSError
        The file cannot be opened or read (``FileNotFoundError``, ``IsADirectoryError``, ...).
    ValueError
        The file is malformed: a short header, a negative count, fewer bytes than its header calls
        for; or ``path`` holds a NUL byte (``"embedded null byte"``, as ``open()`` says).

    Both carry the message that ``nQuillet`` prints, such as
    ``"in.tc: file holds 30 bytes but its header calls for 40 (2 time courses of 3 samples)"``.

    Examples
    --------
    >>> import nquillet
    >>> courses, scales = nquillet.read_time_courses("examples/regularity.tc")  # doctest: +SKIP
    >>> courses.shape  # doctest: +SKIP
    (4, 1000)
    """
    return _nquillet.read_time_courses(os.fsencode(path))


def write_time_courses(path, courses, scales=None):
    """Write a time-course file that ``nQuillet`` reads.

    The file is written whole or not at all, as the tools write theirs: a regular file goes to a
    temporary file beside it, renamed into place only when complete.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file to write.
    courses : array_like, shape (s, t) or (t,)
        The samples, one course per row (1-D: one course), each rounded once to float32. NaN and
        infinite samples are written as they are, and a masked array's masked samples as NaN.
    scales : array_like of s numbers, optional
        The scale value of each course. None: each course's population standard deviation over
        its finite samples, as ``scale="sd"`` computes it, so that ``nQuillet`` on the file gives
        what :func:`entropy` gives with ``nan_policy="omit"``.

    Raises
    ------
    OSError
        The file cannot be written; its message is the one the tools print (``"out.tc: No space
        left on device"``). No partial file is left.
    ValueError
        ``courses`` or ``scales`` is not numeric or has the wrong shape, the courses do not fit
        in a time-course file, or ``path`` holds a NUL byte (``"embedded null byte"``).

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> nquillet.write_time_courses("courses.tc", np.zeros((2, 100)))  # doctest: +SKIP
    """
    values = _numbers(courses, "courses")
    if values.ndim not in (1, 2):
        raise ValueError(f"courses must be one course (1-D) or courses by samples (2-D), not {values.ndim}-D")
    shape = values.shape if values.ndim == 2 else (1, values.shape[0])
    with np.errstate(all="ignore"):  # beyond float32's range: infinite, as the files hold it
        values = np.ascontiguousarray(values, dtype=np.float32).reshape(shape)
        if scales is not None:
            scales = np.ascontiguousarray(_numbers(scales, "scales"), dtype=np.float32).reshape(-1)
    if scales is not None and scales.size != values.shape[0]:
        raise ValueError(f"{scales.size} scale values for {values.shape[0]} courses")
    _nquillet.write_time_courses(os.fsencode(path), values, scales)


def read_results(path):
    """Read a result file of ``nQuillet``.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file.

    Returns
    -------
    dict
        ``m`` (int): the embedding dimension used; ``r`` (numpy.float32): the tolerance factor
        as given; ``sample_entropy`` and ``approximate_entropy`` (numpy.ndarray of float32, shape
        (s,)): one value per course.

    Raises
    ------
    OSError
        The file cannot be opened or read.
    ValueError
        The file is malformed (its size is not 12 + 8 s bytes), or ``path`` holds a NUL byte
        (``"embedded null byte"``).

    Examples
    --------
    >>> import nquillet
    >>> nquillet.read_results("sunspots.res")["sample_entropy"]  # doctest: +SKIP
    array([0.8392237], dtype=float32)
    """
    m, r, sampen, apen = _nquillet.read_results(os.fsencode(path))
    return {"m": m, "r": np.float32(r), "sample_entropy": sampen, "approximate_entropy": apen}


_METHODS = ("coarse", "composite", "refined-composite")


def _scale_list(scales):
    """The scales as a list of ints, each at least 1, ascending, each once."""
    if isinstance(scales, numbers.Integral) or (isinstance(scales, np.ndarray) and scales.ndim == 0):
        scales = [scales]
    values = [operator.index(v) for v in scales]
    if not values:
        raise ValueError("scales names no scale")
    if values[0] < 1:
        raise ValueError(f"scales takes scales of 1 or more, not {values[0]}")
    for before, after in zip(values, values[1:]):
        if after <= before:
            raise ValueError(f"scales must ascend, each scale once: {after} follows {before}")
    if values[-1] > _LARGEST_INT32:
        raise ValueError(f"scale {values[-1]} is larger than any course")
    return values


def _first_non_finite(samples):
    """(course, position, value) of the first NaN or infinite sample, or None."""
    bad = ~np.isfinite(samples)
    rows = np.flatnonzero(bad.any(axis=1))
    if rows.size == 0:
        return None
    course = int(rows[0])
    position = int(np.argmax(bad[course]))
    return course, position, float(samples[course, position])


def _frame(x, axis):
    """x's values and axis, with the labels and pandas of a DataFrame (else None, None)."""
    pandas = _pandas(x)
    labels = None
    if pandas is not None:
        if isinstance(x, pandas.DataFrame):
            # Time along the rows, one course per column, as pandas holds series.
            axis = 0 if axis is None else operator.index(axis)
            if axis in (0, -2):
                labels = x.columns
            elif axis in (1, -1):
                labels = x.index
        x = _frame_values(pandas, x)
    return x, -1 if axis is None else axis, labels, pandas


def _course_scales(rule, given, samples):
    """One scale value per course of the (s, t) samples as the rule takes it."""
    if rule is None:
        return given
    return _nquillet.scale_values(samples, False, rule)


def _sample_entropy_of_counts(pairs_m, pairs_m1):
    """ln(pairs_m / pairs_m1) as the engine forms it: the ratio of the counts in single precision,
    its logarithm in double, rounded once."""
    with np.errstate(all="ignore"):
        ratio = pairs_m.astype(np.float32) / pairs_m1.astype(np.float32)
        return np.log(ratio.astype(np.float64)).astype(np.float32)


def _multiscale(x, scales, m, r, scale, method, rescale, axis, nan_policy, threads, tolerance, delay):
    m = _dimension(m)
    delay = _delay(delay)
    if rescale and (tolerance is not None or scale is not _SCALE):
        # The coarse-grained course's own standard deviation replaces the scale value: a given one
        # would be silently dropped.
        raise ValueError("rescale takes each coarse-grained course's standard deviation as its scale value: "
                         "give r alone, not scale or tolerance")
    r, scale = _tolerance_rule(r, scale, tolerance)
    if nan_policy not in _POLICIES:
        raise ValueError(f"nan_policy takes raise, propagate or omit, not {nan_policy!r}")
    if method not in _METHODS:
        raise ValueError(f"method takes coarse, composite or refined-composite, not {method!r}")
    taus = _scale_list(scales)
    x, axis, labels, pandas = _frame(x, axis)
    courses = _Courses(x, axis)
    rule, given = _scales(scale, courses)
    samples = courses.samples
    s, t = samples.shape
    if s > 0:
        _refuse_short(t, m, delay)
    bad = np.zeros(s, dtype=bool)
    if nan_policy != "omit" and s > 0:
        first = _first_non_finite(samples)
        if first is not None and nan_policy == "raise":
            _raise_bad(courses, *first)
        bad = ~np.isfinite(samples).all(axis=1)
    # The tolerance comes from each original course unless the coarse-grained ones are rescaled.
    original = _course_scales(rule, given, samples)
    policy = _POLICIES[nan_policy]
    threads = _threads(threads, s)
    result = np.empty((s, len(taus)), dtype=np.float32)
    for column, tau in enumerate(taus):
        offsets = range(tau) if method != "coarse" else range(1)
        total = np.zeros(s, dtype=np.float64)
        pairs_m = np.zeros(s, dtype=np.int64)
        pairs_m1 = np.zeros(s, dtype=np.int64)
        for offset in offsets:
            coarse = _nquillet.coarse_grain(samples, tau, offset)
            if coarse.shape[1] < m * delay:
                # No template at all: undefined, as the engine's 0 / 0.
                total += np.nan
                continue
            values = _nquillet.scale_values(coarse, True, _SCALE_RULES["sd"]) if rescale else original
            run = _nquillet.count if method == "refined-composite" else _nquillet.measure
            first_out, second_out, *_ = run(coarse, m, r, values, None, policy, threads, delay)
            if method == "refined-composite":
                pairs_m += first_out
                pairs_m1 += second_out
            else:
                total += first_out.astype(np.float64)
        if method == "refined-composite":
            result[:, column] = _sample_entropy_of_counts(pairs_m, pairs_m1)
        elif method == "composite":
            result[:, column] = (total / tau).astype(np.float32)
        else:
            result[:, column] = total.astype(np.float32)
    result[bad] = np.nan
    if s > 0:
        _warn(courses, 3, t)
    if labels is not None:
        return pandas.DataFrame(result, index=labels, columns=[f"sampen_s{tau}" for tau in taus])
    return result.reshape(courses.batch + (len(taus),))


def multiscale_entropy(
    x, scales=range(1, 21), m=2, r=_R, scale=_SCALE, method="coarse", rescale=False, axis=None,
    nan_policy="raise", threads=1, *, tolerance=None, delay=1
):
    """Sample entropy of every time course in ``x`` at several scales of coarse-graining.

    A course of t samples coarse-grained at scale tau from offset k is the means of its
    consecutive, non-overlapping windows of tau samples starting at sample k: (t - k) // tau
    samples, each window summed in double precision in sample order, divided by tau and rounded
    once to ``float32`` (a trailing partial window is dropped) -- the very code
    ``nQuillet-data coarse-grain`` runs.

    Parameters
    ----------
    x : array_like, pandas.DataFrame or pandas.Series
        One time course (1-D) or several along ``axis``, as for :func:`entropy` (a list of
        courses of different lengths is not taken here).
    scales : iterable of int, optional
        The scales tau, ascending, each once, each 1 or more; scale 1 is the course itself.
    m, r, scale, axis, threads, tolerance
        As for :func:`entropy`. The tolerance is r times each course's scale value taken from the
        original course (``scale="sd"``: its population standard deviation), the same at every
        scale, as ``coarse-grain`` keeps each course's scale value.
    delay : int, optional
        As for :func:`entropy`, for the templates of each coarse-grained course: the template at
        j of the course coarse-grained at tau is y[j], y[j + delay], ..., the delay counted in
        coarse-grained samples (delay * tau samples of the original course). The original
        course needs at least m * delay samples; a scale at which a coarse-grained course has
        fewer gives NaN.
    method : {"coarse", "composite", "refined-composite"}, optional
        ``"coarse"``: the sample entropy of the course coarse-grained from offset 0, the same
        bits as ``nQuillet-data coarse-grain`` + ``nQuillet`` on each file + ``show --multiscale``.
        ``"composite"``: the mean of the sample entropies of the tau courses coarse-grained from
        offsets 0, ..., tau - 1: summed in double precision in ascending offset, divided by tau,
        rounded once to ``float32`` (NaN or inf when any offset's is). ``"refined-composite"``:
        the pair counts of :func:`match_counts` of the tau courses added (int64, exact) and one
        logarithm taken, ln(sum of pairs_m / sum of pairs_m1), the ratio of the sums in single
        precision and its logarithm in double rounded once, as the engine forms a sample
        entropy; it stays defined where single offsets have no match of length m + 1 (short
        courses at large tau). At tau = 1 all three give :func:`sample_entropy`.
    rescale : bool, optional
        Take each coarse-grained course's own population standard deviation (over all its
        samples, as ``coarse-grain --rescale`` does) as its scale value instead of the original
        course's; refused with ``scale`` or ``tolerance``, which it would replace.
    nan_policy : {"raise", "propagate", "omit"}, optional
        As for :func:`entropy`, decided on the original course: ``"propagate"`` gives NaN at every
        scale; ``"omit"`` coarse-grains it as it is (a window holding a NaN has a NaN mean, left
        out of the distance as any missing sample).

    Returns
    -------
    numpy.ndarray of float32 or pandas.DataFrame
        The shape of ``x`` without ``axis`` plus a last axis over ``scales``: for a 1-D course a
        1-D array of one value per scale. For a ``DataFrame``, a ``DataFrame`` of one row per
        course (its column names) and one column per scale, named ``sampen_s<tau>`` as
        ``show --multiscale`` names them. A scale at which a coarse-grained course has fewer than
        m * delay samples gives NaN (no templates), as do the IEEE cases of :func:`sample_entropy`.

    Raises
    ------
    ValueError
        As for :func:`entropy`; also an unknown ``method``, and ``scales`` that do not ascend or
        name a scale below 1.

    See Also
    --------
    complexity_index : the sum over the scales.

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> noise = np.random.default_rng(3).standard_normal(3000)
    >>> mse = nquillet.multiscale_entropy(noise, scales=[1, 2, 3, 4])
    >>> mse.shape, mse.dtype
    ((4,), dtype('float32'))
    >>> print(np.round(mse, 2))
    [2.21 1.88 1.66 1.49]
    >>> rcmse = nquillet.multiscale_entropy(noise[:600], scales=[10], method="refined-composite")
    >>> bool(np.isfinite(rcmse[0]))
    True
    """
    return _multiscale(x, scales, m, r, scale, method, rescale, axis, nan_policy, threads, tolerance, delay)


def complexity_index(entropies):
    """The complexity index: the sum of multiscale entropies over their last axis (the scales).

    Summed in double precision over the scales in order (ascending, as :func:`multiscale_entropy`
    returns them) and rounded once to ``float32``, as ``show --multiscale`` sums its
    ``complexity_index`` column; a NaN or infinite term carries through.

    Parameters
    ----------
    entropies : array_like or pandas.DataFrame
        What :func:`multiscale_entropy` returns.

    Returns
    -------
    numpy.float32, numpy.ndarray of float32 or pandas.Series
        One value per course.

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> print(nquillet.complexity_index(np.array([1.5, 1.25, 1.0], dtype=np.float32)))
    3.75
    """
    pandas = _pandas(entropies)
    if pandas is not None and isinstance(entropies, pandas.DataFrame):
        return pandas.Series(complexity_index(entropies.to_numpy(dtype=np.float32)), index=entropies.index,
                             name="complexity_index")
    values = _numbers(entropies, "entropies")
    if values.ndim == 0:
        raise ValueError("entropies is a single number, not values over scales")
    values = values.astype(np.float32).astype(np.float64)
    total = np.zeros(values.shape[:-1], dtype=np.float64)
    for k in range(values.shape[-1]):  # one scale after the other: no pairwise summation
        total = total + values[..., k]
    total = total.astype(np.float32)
    return total[()] if total.ndim == 0 else total


def cross_sample_entropy(x, y, m=2, r=_R, scale=_SCALE, axis=None, nan_policy="raise", *, tolerance=None, delay=1):
    """Cross-sample entropy of x against y: sample entropy's ratio over the matches between the
    templates of x and those of y (Richman and Moorman, 2000).

    For courses of nx and ny samples, the templates taking part are those of x starting at
    0, ..., nx - m * delay - 1 and those of y starting at 0, ..., ny - m * delay - 1 (the first
    N - m * delay of each, so that every one has an (m + 1)-th component and both counts are over
    the same templates; courses of unequal length are taken as they are, each with its own
    templates). The template of x at i is x[i], x[i + delay], ..., x[i + (m - 1) delay] at
    length m, with x[i + m delay] as its (m + 1)-th component; y's likewise. B is the
    number of pairs (i, j) of an x template and a y template whose Chebyshev distance at length
    m is at most the tolerance, A the same at length m + 1; no template is compared with one of
    its own course, so there are no self-matches to leave out. The estimate is ln(B / A): the
    ratio in single precision, its logarithm in double, rounded once to ``float32``. Distances are
    formed as the engine forms them: each difference one single-precision subtraction, a NaN
    difference left out of the maximum, a match when the maximum is at most the tolerance. Every
    pair is compared (O(nx ny m)): meant for courses of up to some 10^4 samples.

    Parameters
    ----------
    x, y : array_like, pandas.DataFrame or pandas.Series
        One course each (1-D), or courses along ``axis`` with the same shape without ``axis``:
        course k of x is measured against course k of y. Their lengths may differ.
    m : int, optional
        Embedding dimension, 2 or more.
    r : float, optional
        Tolerance factor, rounded to ``float32``; the tolerance is ``r * scale`` in single
        precision.
    scale : {"sd", "sd1", "one"}, float or array_like, optional
        ``"sd"`` (default): the pooled population standard deviation of the two courses, over all
        the finite samples of x and y taken together as one series (double precision, rounded
        once); ``"sd1"``: the same with n - 1; ``"one"``: 1.0; a number, or one value per pair
        of courses. Courses on different units are best standardised first.
    axis : int, optional
        As for :func:`entropy`.
    nan_policy : {"raise", "propagate", "omit"}, optional
        As for :func:`entropy`, for a NaN or infinite sample in either course; ``"propagate"``
        gives NaN for that pair.
    tolerance : float or array_like, optional
        An absolute tolerance, in place of ``r`` and ``scale``.
    delay : int, optional
        The time delay between a template's components, in samples, 1 or more (as for
        :func:`entropy`); both courses need at least m * delay samples.

    Returns
    -------
    numpy.float32, numpy.ndarray of float32 or pandas.Series
        One value per pair of courses (a scalar for two 1-D courses). NaN when no templates match
        at length m, +inf when some do but none at m + 1.

    Raises
    ------
    ValueError
        As for :func:`entropy`; also x and y of different shapes without ``axis``.

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> rng = np.random.default_rng(11)
    >>> x = rng.standard_normal(1000)
    >>> y = x + 0.1 * rng.standard_normal(1000)  # y follows x closely
    >>> coupled = nquillet.cross_sample_entropy(x, y)
    >>> unrelated = nquillet.cross_sample_entropy(x, rng.standard_normal(1000))
    >>> bool(coupled < unrelated)
    True
    """
    m = _dimension(m)
    delay = _delay(delay)
    r, scale = _tolerance_rule(r, scale, tolerance)
    if nan_policy not in _POLICIES:
        raise ValueError(f"nan_policy takes raise, propagate or omit, not {nan_policy!r}")
    x, x_axis, labels, pandas = _frame(x, axis)
    y, y_axis, _, _ = _frame(y, axis)
    first = _Courses(x, x_axis)
    second = _Courses(y, y_axis, name="y")
    if first.batch != second.batch:
        raise ValueError(f"x has the shape {first.batch} without axis, but y has the shape {second.batch}")
    s = first.samples.shape[0]
    shortest = min(first.samples.shape[1], second.samples.shape[1])
    if s > 0:
        _refuse_short(shortest, m, delay)
    bad = np.zeros(s, dtype=bool)
    if nan_policy != "omit" and s > 0:
        for courses in (first, second):
            found = _first_non_finite(courses.samples)
            if found is not None and nan_policy == "raise":
                _raise_bad(courses, *found)
            bad |= ~np.isfinite(courses.samples).all(axis=1)
    rule, given = _scales(scale, first)
    if rule is not None:
        pooled = np.concatenate([first.samples, second.samples], axis=1)
        given = _nquillet.scale_values(np.ascontiguousarray(pooled), False, rule)
    r32 = np.float32(r)
    pairs_m = np.zeros(s, dtype=np.int64)
    pairs_m1 = np.zeros(s, dtype=np.int64)
    with np.errstate(all="ignore"):
        for k in range(s):
            if bad[k]:
                continue
            tol = float(np.float32(given[k]) * r32)
            pairs_m[k], pairs_m1[k] = _nquillet.cross_count(first.samples[k], second.samples[k], m, tol, delay)
    result = _sample_entropy_of_counts(pairs_m, pairs_m1)
    result[bad] = np.nan
    if labels is not None:
        return pandas.Series(result, index=labels, name="cross_sample_entropy")
    return _shaped(result, first.batch)
