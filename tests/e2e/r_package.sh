#!/usr/bin/env bash
# The R package nquillet as users install it: copied out of the repository with the sources it
# is built from, installed into a scratch library (its configure step builds the engine and io
# through CMake), then its own tests run against the real tools' files.
#
# Usage: bash r_package.sh REPOSITORY NQUILLET [NQUILLET-DATA]
# Ends with status 77 (skipped) when R, Rcpp or tinytest is missing.
set -euo pipefail
repository=$1
binary=$2
data_tool=${3:-}
needs="Debian: apt-get install r-base-dev r-cran-rcpp r-cran-tinytest, or bash scripts/install-deps.sh --tests"
if ! command -v R >/dev/null || ! command -v Rscript >/dev/null; then
    echo "SKIP R package: R is not installed ($needs)"
    exit 77
fi
for package in Rcpp tinytest; do
    if ! Rscript -e "quit(status = !requireNamespace('$package', quietly = TRUE))" >/dev/null 2>&1; then
        echo "SKIP R package: the R package $package is not installed ($needs)"
        exit 77
    fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
package=$scratch/nquillet
cp -R "$repository/r" "$package"
(cd "$package" && sh cleanup && rm -rf src/nquillet-src inst/extdata)
sh "$package/tools/copy-sources.sh" "$repository" "$package"

# One version for the tools and the package.
version=$(sed -n 's/^project(nQuillet VERSION \([0-9.]*\).*/\1/p' "$repository/CMakeLists.txt")
described=$(sed -n 's/^Version: //p' "$package/DESCRIPTION")
if [ "$version" != "$described" ]; then
    echo "FAIL: r/DESCRIPTION gives version $described, CMakeLists.txt $version" >&2
    exit 1
fi
# The generated glue matches the exported C++ functions.
Rscript -e "invisible(Rcpp::compileAttributes('$package'))"
for file in src/RcppExports.cpp R/RcppExports.R; do
    if ! cmp -s "$repository/r/$file" "$package/$file"; then
        echo "FAIL: r/$file is out of date: run Rscript -e 'Rcpp::compileAttributes(\"r\")'" >&2
        exit 1
    fi
done

mkdir "$scratch/library"
if ! R CMD INSTALL --no-multiarch --library="$scratch/library" "$package" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: R CMD INSTALL" >&2
    exit 1
fi
export R_LIBS="$scratch/library" NQUILLET_BINARY="$binary" NQUILLET_DATA_TOOL="$data_tool"
Rscript -e '
results <- tinytest::run_test_dir(system.file("tinytest", package = "nquillet"), verbose = 0)
print(summary(results))
failed <- results[!as.logical(results)]
if (length(failed) > 0) { print(failed); quit(status = 1) }
if (length(results) < 100) { cat("FAIL: only", length(results), "checks ran\n"); quit(status = 1) }
'

# An interrupt ends a long measurement within a fraction of a second, and the session goes on.
cat >"$scratch/interrupt.R" <<'SCRIPT'
library(nquillet)
x <- cumsum(rnorm(4e6))
cat("measuring\n")
started <- Sys.time()
outcome <- tryCatch(sample_entropy(x, r = 0.5), interrupt = function(e) "interrupted")
cat(outcome, format(as.numeric(Sys.time() - started, units = "secs")), "\n")
cat("after", sample_entropy(sin(seq_len(1000) * 2 * pi / 50)), "\n")
SCRIPT
Rscript "$scratch/interrupt.R" >"$scratch/interrupt.out" 2>&1 &
measuring=$!
for _ in $(seq 100); do
    grep -q measuring "$scratch/interrupt.out" && break
    sleep 0.1
done
sleep 1
kill -INT "$measuring"
for _ in $(seq 100); do
    kill -0 "$measuring" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$measuring" 2>/dev/null; then
    kill -KILL "$measuring"
    echo "FAIL: R still measuring 10 s after the interrupt" >&2
    exit 1
fi
wait "$measuring" || true
if ! grep -q '^interrupted ' "$scratch/interrupt.out" || ! grep -q '^after 0.2477679' "$scratch/interrupt.out"; then
    echo "FAIL: an interrupt during a long measurement:" >&2
    cat "$scratch/interrupt.out" >&2
    exit 1
fi
seconds=$(sed -n 's/^interrupted \([0-9.]*\).*/\1/p' "$scratch/interrupt.out")
if ! awk -v s="$seconds" 'BEGIN { exit !(s < 5) }'; then
    echo "FAIL: the measurement took $seconds s to end after the interrupt" >&2
    exit 1
fi
echo "interrupt: ended after $seconds s of measuring"
