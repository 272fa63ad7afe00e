#!/usr/bin/env bash
# The module as users install it, each copy checked by the module's tests against the real tools:
# pip from a copy of the source tree, offline, into a venv that sees the system's NumPy; and
# `cmake --install` of this build into a staging folder. pip's build is CMake's: a source file in
# engine/ that engine/CMakeLists.txt does not name stops it, and the module it makes chooses the
# same kernel and gives the same result bits as the one this build made.
# Usage: python_install.sh PYTHON SOURCE BUILD INSTALL_DIR
set -euo pipefail
python=$1 source=$2 build=$3 install_dir=$4
scratch=$(mktemp -d)
# pip stays off the network (--no-index below) and out of the user's cache; its build takes the
# test suite's share of the machine.
export PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 NQUILLET_BUILD_JOBS=4
trap 'rm -rf "$scratch"' EXIT

check_installed() {
    local where=$1
    shift
    "$@" -c "import nquillet, sys; sys.exit(not nquillet.__file__.startswith('$where'))" ||
        { echo "FAIL: nquillet is not imported from $where"; exit 1; }
    (cd "$scratch" && "$@" -m pytest -q -p no:cacheprovider "$source/tests/python")
}

# The kernel a module chooses and a digest of its results on courses of every kind and length,
# up to ones long enough for the kernel to choose between the grid and the tree.
digest='
import hashlib, sys
sys.path.insert(0, sys.argv[1])
import nquillet
from nquillet import _nquillet
from conftest import mixed_courses
print("kernel", _nquillet.kernel)
for m, r in ((2, 0.2), (3, 0.5), (4, 0.15)):
    for s, t, seed in ((40, 300, 1), (14, 17, 2), (7, 12000, 3)):
        sampen, apen = nquillet.entropy(mixed_courses(s, t, seed), m=m, r=r)
        print(m, r, s, t, hashlib.sha256(sampen.tobytes() + apen.tobytes()).hexdigest())
'

mkdir "$scratch/source"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/source" -xf -
"$python" -m venv --system-site-packages "$scratch/venv"
pip_install() { "$scratch/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index "$scratch/source"; }

# A source the engine's list leaves out is neither compiled into the module nor passed over.
probe=engine/unnamed_probe.cpp
echo '#error "compiled although engine/CMakeLists.txt does not name it"' >"$scratch/source/$probe"
if out=$(pip_install 2>&1); then
    echo "FAIL: pip installed the module although $probe is in no source list"; exit 1
fi
grep -q "$probe is not named in engine/CMakeLists.txt" <<<"$out" ||
    { echo "FAIL: pip's build did not stop at the configure step naming $probe:"; echo "$out"; exit 1; }
rm "$scratch/source/$probe"

pip_install
check_installed "$scratch/venv" "$scratch/venv/bin/python"
pip_digest=$("$scratch/venv/bin/python" -c "$digest" "$source/tests/python")
cmake_digest=$(PYTHONPATH="$build/python" "$python" -c "$digest" "$source/tests/python")
[ "$pip_digest" = "$cmake_digest" ] ||
    { echo "FAIL: pip's module and this build's differ:"; diff <(echo "$pip_digest") <(echo "$cmake_digest") || true
      exit 1; }

DESTDIR="$scratch/stage" cmake --install "$build" >/dev/null
PYTHONPATH="$scratch/stage$install_dir" check_installed "$scratch/stage$install_dir" "$python"
