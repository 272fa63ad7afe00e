#!/usr/bin/env bash
# Installs with apt-get (Debian 12, Ubuntu 22.04 or later) what building nQuillet needs and this
# machine lacks; with --tests, also what the tests and the benchmarks need. Runs apt-get only
# when something is missing, through sudo only when not run as root.
#
# Usage: bash scripts/install-deps.sh [--tests]
#
# Each list names Debian packages; add to the list of the step that needs a package.
set -euo pipefail

# The compiler, the build tool, and the NIfTI library of nQuillet-data (which builds without it,
# leaving out its NIfTI subcommands); the interpreter's headers, NumPy and pybind11 for the Python
# module, which the presets build.
build_packages=(g++ make cmake libnifti2-dev python3-dev python3-numpy pybind11-dev python3-pybind11)
# GoogleTest for the unit tests, Google Benchmark for the benchmarks, GNU parallel for the test
# of the recipe (docs/parallel.md) that measures the parts of one file side by side; pytest for the Python
# module's tests, and pip, setuptools and venv for installing it as users do; pandas for the tests
# that read the data tool's listings back and run the README's walk-throughs; Dask and its distributed
# scheduler for the test of the Python module's Dask recipe; munge and Slurm for
# the recipe test's cluster of one node, which it starts on a configuration of its own (installed,
# munged starts with a key of its own; slurmctld and slurmd start only once /etc/slurm/slurm.conf
# exists); R with its headers, Rcpp and tinytest for the R package, which the tests install and
# test (the tools and the Python module build without it; `R CMD INSTALL r/` builds it).
test_packages=(libgtest-dev libbenchmark-dev parallel python3-pytest python3-pip python3-setuptools python3-venv python3-dask python3-distributed
               python3-pandas munge slurmctld slurmd slurm-client r-base-dev r-cran-rcpp r-cran-tinytest)

packages=("${build_packages[@]}")
for argument in "$@"; do
    case $argument in
        --tests) packages+=("${test_packages[@]}") ;;
        *) echo "usage: bash scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    [ "${status:0:2}" = ii ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null; then
    echo "install-deps.sh: apt-get not found; install these packages (or their like): ${missing[*]}" >&2
    exit 1
fi
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps.sh: not root and sudo not found; as root, run: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    run_as_root=(sudo)
fi
echo "install-deps.sh: installing ${missing[*]}"
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
