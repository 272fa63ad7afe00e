# Types of the public functions of nquillet.
import os
from typing import Any, Iterable, Literal, NamedTuple, Sequence, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Scale = Union[Literal["sd", "sd1", "one"], float, npt.ArrayLike]
_NanPolicy = Literal["raise", "propagate", "omit"]
# An array of float32 values, a NumPy float32 scalar for a single course, or for a pandas
# DataFrame a pandas Series (Any here, so that the stubs need no pandas).
_Estimates = Union[npt.NDArray[np.float32], np.float32, Any]

# Per course: an int64 array, a NumPy int64 scalar for a single course, or a pandas Series.
_Counts = Union[npt.NDArray[np.int64], np.int64, Any]
# An absolute tolerance: one number, or one value per course.
_Tolerance = Union[float, npt.ArrayLike]

class MatchCounts(NamedTuple):
    pairs_m: _Counts
    pairs_m1: _Counts
    templates: _Counts

class Results(TypedDict):
    m: int
    r: np.float32
    sample_entropy: npt.NDArray[np.float32]
    approximate_entropy: npt.NDArray[np.float32]

def entropy(
    x: npt.ArrayLike,
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    threads: int = 1,
    *,
    tolerance: _Tolerance | None = None,
    center: bool = False,
    delay: int = 1,
) -> tuple[_Estimates, _Estimates]: ...
def sample_entropy(
    x: npt.ArrayLike,
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    threads: int = 1,
    *,
    tolerance: _Tolerance | None = None,
    center: bool = False,
    delay: int = 1,
) -> _Estimates: ...
def approximate_entropy(
    x: npt.ArrayLike,
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    threads: int = 1,
    *,
    tolerance: _Tolerance | None = None,
    center: bool = False,
    delay: int = 1,
) -> _Estimates: ...
def match_counts(
    x: npt.ArrayLike | Sequence[npt.ArrayLike],
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    threads: int = 1,
    *,
    tolerance: _Tolerance | None = None,
    center: bool = False,
    delay: int = 1,
) -> MatchCounts: ...
def multiscale_entropy(
    x: npt.ArrayLike,
    scales: Iterable[int] = range(1, 21),
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    method: Literal["coarse", "composite", "refined-composite"] = "coarse",
    rescale: bool = False,
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    threads: int = 1,
    *,
    tolerance: _Tolerance | None = None,
    delay: int = 1,
) -> npt.NDArray[np.float32] | Any: ...
def complexity_index(entropies: npt.ArrayLike) -> _Estimates: ...
def cross_sample_entropy(
    x: npt.ArrayLike,
    y: npt.ArrayLike,
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    *,
    tolerance: _Tolerance | None = None,
    delay: int = 1,
) -> _Estimates: ...
def read_time_courses(path: _Path) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def write_time_courses(path: _Path, courses: npt.ArrayLike, scales: npt.ArrayLike | None = None) -> None: ...
def read_results(path: _Path) -> Results: ...
