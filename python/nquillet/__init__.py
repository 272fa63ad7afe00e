"""Sample entropy and approximate entropy of time courses, bit for bit as ``nQuillet`` computes them.

The functions take NumPy arrays (or anything ``numpy.asarray`` takes) and run the same engine as
the command-line tool: for the same samples, scale values, ``m`` and ``r`` every value has the
same bits as the tool's result file, on every build and with any number of threads. The time-course
and result files of the tool are read and written with :func:`read_time_courses`,
:func:`write_time_courses` and :func:`read_results`.

Samples are rounded once to single precision (``float32``), as the tool's files hold them; the
estimates are ``float32`` too.
"""

import math
import numbers
import operator
import os

import numpy as np

from . import _nquillet

__version__ = _nquillet.__version__

__all__ = [
    "entropy",
    "sample_entropy",
    "approximate_entropy",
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
_SCALE_RULES = {"sd": _nquillet.ScaleRule.population_sd, "sd1": _nquillet.ScaleRule.sample_sd}
_LARGEST_INT32 = 2**31 - 1


def _numbers(values, what):
    """``values`` as an array, refused unless it holds integers or real floating-point numbers."""
    array = np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise ValueError(f"{what} holds {array.dtype} values, not numbers")
    return array


def _courses(x, axis):
    """The courses of ``x`` along ``axis`` as a C-ordered (s, t) float32 array, and the shape of x without axis."""
    array = _numbers(x, "x")
    if array.ndim == 0:
        raise ValueError("x is a single number, not a time course")
    axis = operator.index(axis)
    if not -array.ndim <= axis < array.ndim:
        raise ValueError(f"axis {axis} is out of bounds for x of {array.ndim} dimensions")
    moved = np.moveaxis(array, axis, -1)
    batch = moved.shape[:-1]
    courses = np.ascontiguousarray(moved, dtype=np.float32).reshape(math.prod(batch), moved.shape[-1])
    return courses, batch


def _scales(scale, batch, s):
    """The rule for the scale values and, for given ones, a float32 array of s values."""
    if isinstance(scale, str):
        if scale in _SCALE_RULES:
            return _SCALE_RULES[scale], None
        if scale == "one":
            return _nquillet.ScaleRule.given, np.ones(s, dtype=np.float32)
        raise ValueError(f"scale takes sd, sd1 or one, a number, or one value per course, not {scale!r}")
    values = _numbers(scale, "scale")
    if values.ndim == 0:
        return _nquillet.ScaleRule.given, np.full(s, values, dtype=np.float32)
    if values.size != s:
        raise ValueError(f"{values.size} scale values for {s} courses")
    if values.shape != batch:
        raise ValueError(f"scale has the shape {values.shape}, but x without axis has the shape {batch}")
    return _nquillet.ScaleRule.given, np.ascontiguousarray(values, dtype=np.float32).reshape(s)


def _threads(threads):
    threads = operator.index(threads)
    if threads < 0:
        raise ValueError(f"threads takes 0 (all cores) or a number of threads, not {threads}")
    if threads == 0:
        return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    return min(threads, _LARGEST_INT32)


def _shaped(values, batch):
    """One value per course in the shape of x without axis; a NumPy scalar for a single course."""
    values = values.reshape(batch)
    return values[()] if values.ndim == 0 else values


def entropy(x, m=2, r=0.2, scale="sd", axis=-1, nan_policy="raise", threads=1):
    """Sample entropy and approximate entropy of every time course in ``x``.

    Each course is measured exactly as ``nQuillet`` measures a course of its time-course file:
    with the same scale values, ``m`` and ``r`` the results have the same bits as its result file.

    Parameters
    ----------
    x : array_like
        One time course (1-D) or several along ``axis``. Integer or real floating-point values,
        each rounded once to single precision (``float32``).
    m : int, optional
        Embedding dimension: templates of length m and m + 1 are matched. Values below 2 are
        raised to 2, as the tool raises them (its result file then records 2).
    r : float, optional
        Tolerance factor, rounded to ``float32``: two templates match when their Chebyshev
        distance is at most ``r * scale`` (one single-precision multiplication). A NaN or
        negative tolerance matches nothing.
    scale : {"sd", "sd1", "one"}, float or array_like, optional
        Each course's scale value. ``"sd"``: its population standard deviation, computed in
        double precision from the float32 samples and rounded once, as ``nQuillet-data pack``
        computes it; ``"sd1"``: the sample standard deviation (n - 1); ``"one"``: 1.0; a number:
        that value for every course; an array: one value per course, in the shape of ``x``
        without ``axis``.
    axis : int, optional
        The axis along which the samples of each course lie.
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
        cores. The results have the same bits whatever the number. The interpreter's lock is
        released while measuring.

    Returns
    -------
    sample_entropy, approximate_entropy : numpy.ndarray of float32
        One value per course, in the shape of ``x`` without ``axis``; NumPy ``float32`` scalars
        for a single course. Degenerate courses give IEEE special values, as in the tool: NaN
        sample entropy when no two templates of length m match, +inf when some do but none of
        length m + 1.

    Raises
    ------
    ValueError
        ``x`` or ``scale`` is not numeric or has the wrong shape, the courses are shorter than m,
        ``scale`` or ``nan_policy`` is not one of the choices, or a sample is NaN or infinite
        under ``nan_policy="raise"``.
    MemoryError
        The work memory of a thread cannot be had.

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
    courses, batch = _courses(x, axis)
    m = min(max(operator.index(m), 2), _LARGEST_INT32)
    if not isinstance(r, numbers.Real):
        raise ValueError(f"r takes a number, not {r!r}")
    r = float(np.float32(r))
    rule, scales = _scales(scale, batch, courses.shape[0])
    if nan_policy not in _POLICIES:
        raise ValueError(f"nan_policy takes raise, propagate or omit, not {nan_policy!r}")
    sampen, apen, bad_course, bad_position = _nquillet.measure(
        courses, m, r, scales, rule, _POLICIES[nan_policy], _threads(threads)
    )
    if bad_course >= 0:
        value = courses[bad_course, bad_position]
        where = "x" if not batch else f"course {bad_course if len(batch) == 1 else np.unravel_index(bad_course, batch)}"
        raise ValueError(
            f"{where} holds {value} at position {bad_position}; nan_policy='propagate' gives NaN for such "
            "courses, nan_policy='omit' measures them with the missing samples left out of the distance"
        )
    return _shaped(sampen, batch), _shaped(apen, batch)


def sample_entropy(x, m=2, r=0.2, scale="sd", axis=-1, nan_policy="raise", threads=1):
    """Sample entropy of every time course in ``x``: ln(A / B).

    A is the number of matching template pairs of length m and B that of length m + 1, both
    among the first t - m templates (self-matches never count). Takes the arguments of
    :func:`entropy` and returns its first result.

    Parameters
    ----------
    x, m, r, scale, axis, nan_policy, threads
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
    return entropy(x, m, r, scale, axis, nan_policy, threads)[0]


def approximate_entropy(x, m=2, r=0.2, scale="sd", axis=-1, nan_policy="raise", threads=1):
    """Approximate entropy of every time course in ``x``: Phi(m) - Phi(m + 1).

    Phi(k) is the mean over the templates of length k of ln(C / n), where C counts the templates
    of length k within the tolerance (the template itself included) and n is the number of
    templates. Takes the arguments of :func:`entropy` and returns its second result.

    Parameters
    ----------
    x, m, r, scale, axis, nan_policy, threads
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
    return entropy(x, m, r, scale, axis, nan_policy, threads)[1]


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
        The file is malformed: a short header, a negative count, fewer bytes than its header calls for.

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
        infinite samples are written as they are.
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
        ``courses`` or ``scales`` is not numeric or has the wrong shape, or the courses do not fit
        in a time-course file.

    Examples
    --------
    >>> import numpy as np, nquillet
    >>> nquillet.write_time_courses("courses.tc", np.zeros((2, 100)))  # doctest: +SKIP
    """
    values = _numbers(courses, "courses")
    if values.ndim not in (1, 2):
        raise ValueError(f"courses must be one course (1-D) or courses by samples (2-D), not {values.ndim}-D")
    shape = values.shape if values.ndim == 2 else (1, values.shape[0])
    values = np.ascontiguousarray(values, dtype=np.float32).reshape(shape)
    if scales is not None:
        scales = np.ascontiguousarray(_numbers(scales, "scales"), dtype=np.float32).reshape(-1)
        if scales.size != values.shape[0]:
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
        The file is malformed (its size is not 12 + 8 s bytes).

    Examples
    --------
    >>> import nquillet
    >>> nquillet.read_results("sunspots.res")["sample_entropy"]  # doctest: +SKIP
    array([0.8392237], dtype=float32)
    """
    m, r, sampen, apen = _nquillet.read_results(os.fsencode(path))
    return {"m": m, "r": np.float32(r), "sample_entropy": sampen, "approximate_entropy": apen}
