#!/usr/bin/env bash
# Configures, builds and tests each named preset in turn (by default release, sanitize and
# native, which must give the same result bits), building and testing on every core; stops at
# the first failure.
#
# Usage: bash scripts/test.sh [PRESET...]
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release sanitize native)
jobs=$(nproc 2>/dev/null || echo 4)
for preset in "${presets[@]}"; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" --parallel "$jobs"
    ctest --preset "$preset" --parallel "$jobs"
done
