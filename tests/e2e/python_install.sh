#!/usr/bin/env bash
# The module as users install it, each copy checked by the module's tests against the real tools:
# pip from a copy of the source tree, offline, into a venv that sees the system's NumPy; and
# `cmake --install` of this build into a staging folder.
# Usage: python_install.sh PYTHON SOURCE BUILD INSTALL_DIR
set -euo pipefail
python=$1 source=$2 build=$3 install_dir=$4
scratch=$(mktemp -d)
# pip stays off the network (--no-index below) and out of the user's cache.
export PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1
trap 'rm -rf "$scratch"' EXIT

check_installed() {
    local where=$1
    shift
    "$@" -c "import nquillet, sys; sys.exit(not nquillet.__file__.startswith('$where'))" ||
        { echo "FAIL: nquillet is not imported from $where"; exit 1; }
    (cd "$scratch" && "$@" -m pytest -q -p no:cacheprovider "$source/tests/python")
}

mkdir "$scratch/source"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/source" -xf -
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index "$scratch/source"
check_installed "$scratch/venv" "$scratch/venv/bin/python"

DESTDIR="$scratch/stage" cmake --install "$build" >/dev/null
PYTHONPATH="$scratch/stage$install_dir" check_installed "$scratch/stage$install_dir" "$python"
