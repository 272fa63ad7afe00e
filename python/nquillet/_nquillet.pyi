# Types of the compiled half of nquillet (private: use the functions of the package).
from typing import ClassVar

import numpy as np
import numpy.typing as npt

__version__: str
kernel: str
least_m: int
default_m: int
default_r: float

class ScaleRule:
    sd: ClassVar[ScaleRule]
    sd1: ClassVar[ScaleRule]
    one: ClassVar[ScaleRule]
    __members__: ClassVar[dict[str, ScaleRule]]

scale_rule_choices: str

class MissingPolicy:
    raise_: ClassVar[MissingPolicy]
    propagate: ClassVar[MissingPolicy]
    omit: ClassVar[MissingPolicy]

def measure(
    courses: npt.NDArray[np.float32],
    m: int,
    r: float,
    scales: npt.NDArray[np.float32] | None,
    rule: ScaleRule | None,
    policy: MissingPolicy,
    threads: int,
    delay: int,
    starts: npt.NDArray[np.int64] | None = None,
    lengths: npt.NDArray[np.int32] | None = None,
) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32], int, int, float]: ...
def short_courses_warning(t: int) -> str: ...
def dimension_below_least(given: str) -> str: ...
def read_time_courses(path: bytes) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def write_time_courses(
    path: bytes, courses: npt.NDArray[np.float32], scales: npt.NDArray[np.float32] | None
) -> None: ...
def read_results(path: bytes) -> tuple[int, float, npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def count(
    courses: npt.NDArray[np.float32],
    m: int,
    r: float,
    scales: npt.NDArray[np.float32] | None,
    rule: ScaleRule | None,
    policy: MissingPolicy,
    threads: int,
    delay: int,
    starts: npt.NDArray[np.int64] | None = None,
    lengths: npt.NDArray[np.int32] | None = None,
) -> tuple[npt.NDArray[np.int64], npt.NDArray[np.int64], int, int, float]: ...
def coarse_grain(courses: npt.NDArray[np.float32], scale: int, offset: int) -> npt.NDArray[np.float32]: ...
def scale_values(courses: npt.NDArray[np.float32], rescaled: bool, rule: ScaleRule) -> npt.NDArray[np.float32]: ...
def cross_count(
    x: npt.NDArray[np.float32], y: npt.NDArray[np.float32], m: int, tol: float, delay: int
) -> tuple[int, int]: ...
def shorter_than_dimension(t: int, m: int, delay: int) -> str: ...
