"""Builds the compiled half of the Python module nquillet from the same engine/ and io/ sources as
the tools, with the same warnings and floating-point flags (see pyproject.toml)."""

import platform
import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent
# One version for the tools and the module: the project's, in CMakeLists.txt.
VERSION = re.search(r"project\(nQuillet VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)

x86 = platform.machine().lower() in ("x86_64", "amd64")
sources = [
    path.relative_to(ROOT).as_posix()
    for folder in ("engine", "io", "python")
    for path in sorted((ROOT / folder).glob("*.cpp"))
    # The AVX2 kernel is built on x86 alone, as the CMake build does.
    if x86 or not path.name.endswith("_avx2.cpp")
]

ParallelCompile("NQUILLET_BUILD_JOBS", default=0).install()

setup(
    version=VERSION,
    packages=["nquillet"],
    package_dir={"nquillet": "python/nquillet"},
    package_data={"nquillet": ["*.pyi", "py.typed"]},
    ext_modules=[
        Pybind11Extension(
            "nquillet._nquillet",
            sources,
            include_dirs=[str(ROOT), str(ROOT / "engine" / "include")],
            define_macros=[("NQUILLET_VERSION", f'"{VERSION}"')] + ([("NQUILLET_AVX2", None)] if x86 else []),
            cxx_std=20,
            # Results must be the same bytes as the tools': no contraction into FMA, no fast-math.
            extra_compile_args=["-Wall", "-Wextra", "-Wpedantic", "-ffp-contract=off", "-fno-fast-math"],
        )
    ],
    cmdclass={"build_ext": build_ext},
    # Beside CMake's build folders, not over them.
    options={"build": {"build_base": "build/pip"}},
    zip_safe=False,
)
