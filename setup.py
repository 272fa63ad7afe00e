"""Builds the compiled half of the Python module nquillet with CMake, from the project's own
description of it (python/CMakeLists.txt): its sources, compile flags and whether it holds the
AVX2 kernels are written there alone, so that the module pip installs is the one the CMake build
makes and tests. Needs CMake 3.22 or later on PATH (see pyproject.toml)."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# One version for the tools and the module: the project's, in CMakeLists.txt.
VERSION = re.search(r"project\(nQuillet VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    """Configures the project for the module alone, builds the module's target and installs it
    with the project's install rule into a staging folder, from which it takes the module."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("building nquillet needs CMake 3.22 or later on PATH (Debian: apt-get install cmake)")
        build = Path(self.build_temp).resolve() / "cmake"
        staging = Path(self.build_temp).resolve() / "staging"
        shutil.rmtree(staging, ignore_errors=True)
        configure = [
            cmake, "-S", str(ROOT), "-B", str(build),
            f"-DCMAKE_BUILD_TYPE={'Debug' if self.debug else 'Release'}",
            "-DNQUILLET_PYTHON=ON", "-DNQUILLET_PYTHON_FOR_PIP=ON", f"-DPython3_EXECUTABLE={sys.executable}",
            # Under the staging folder the install step is given (typed, so kept relative).
            "-DNQUILLET_PYTHON_INSTALL_DIR:PATH=.",
            "-DNQUILLET_DATA_TOOL=OFF", "-DBUILD_TESTING=OFF",
        ]
        jobs = os.environ.get("NQUILLET_BUILD_JOBS") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build), "--target", "_nquillet", "--parallel", jobs], check=True)
        subprocess.run([cmake, "--install", str(build), "--component", "python", "--prefix", str(staging)], check=True)
        # The installed package's compiled file, under the name this interpreter imports it by.
        built = [path for path in (staging / "nquillet").glob("_nquillet.*") if path.suffix != ".pyi"]
        if len(built) != 1:
            sys.exit(f"CMake installed {len(built)} compiled modules into {staging / 'nquillet'}, not one")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(built[0], target)


setup(
    version=VERSION,
    packages=["nquillet"],
    package_dir={"nquillet": "python/nquillet"},
    package_data={"nquillet": ["*.pyi", "py.typed"]},
    # No sources here: CMake names them.
    ext_modules=[Extension("nquillet._nquillet", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside CMake's build folders, not over them.
    options={"build": {"build_base": "build/pip"}},
    zip_safe=False,
)
