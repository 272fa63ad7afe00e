#!/usr/bin/env bash
# Builds the R package's tarball from the repository and runs `R CMD check --no-manual` on it,
# offline; fails on any error or warning. Leaves the tarball and the check's folder in DIR
# (default: build/r-check).
#
# Usage: bash scripts/check-r-package.sh [DIR]
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$repository/build/r-check}
rm -rf "$out"
mkdir -p "$out"
package=$out/nquillet
cp -R "$repository/r" "$package"
(cd "$package" && sh cleanup && rm -rf src/nquillet-src inst/extdata)
sh "$package/tools/copy-sources.sh" "$repository" "$package"
cd "$out"
R CMD build --no-build-vignettes nquillet
tarball=$(ls nquillet_*.tar.gz)
# Offline: no look-ups of other packages or URLs; tinytest is there, but its absence is no failure.
export _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false
export _R_CHECK_URLS_USE_CURL_=false _R_CHECK_SYSTEM_CLOCK_=false
R CMD check --no-manual "$tarball"
if grep -Eq '^Status: .*(ERROR|WARNING)' nquillet.Rcheck/00check.log; then
    echo "check-r-package.sh: R CMD check gave errors or warnings (see $out/nquillet.Rcheck/00check.log)" >&2
    exit 1
fi
