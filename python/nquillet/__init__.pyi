# Types of the public functions of nquillet.
import os
from typing import Any, Literal, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Scale = Union[Literal["sd", "sd1", "one"], float, npt.ArrayLike]
_NanPolicy = Literal["raise", "propagate", "omit"]
# An array of float32 values, a NumPy float32 scalar for a single course, or for a pandas
# DataFrame a pandas Series (Any here, so that the stubs need no pandas).
_Estimates = Union[npt.NDArray[np.float32], np.float32, Any]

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
) -> tuple[_Estimates, _Estimates]: ...
def sample_entropy(
    x: npt.ArrayLike,
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    threads: int = 1,
) -> _Estimates: ...
def approximate_entropy(
    x: npt.ArrayLike,
    m: int = 2,
    r: float | npt.NDArray[Any] = 0.2,
    scale: _Scale = "sd",
    axis: int | None = None,
    nan_policy: _NanPolicy = "raise",
    threads: int = 1,
) -> _Estimates: ...
def read_time_courses(path: _Path) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def write_time_courses(path: _Path, courses: npt.ArrayLike, scales: npt.ArrayLike | None = None) -> None: ...
def read_results(path: _Path) -> Results: ...
