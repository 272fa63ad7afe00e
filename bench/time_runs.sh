#!/usr/bin/env bash
# Times whole runs of nQuillet with the reference kernel against the default build (the fastest
# kernel this CPU runs), on generated workload files. The two runs of each repeat go back to
# back, so both see the same machine; their result files must be identical. Prints the median
# of each and their ratio per workload.
#
# Usage: bench/time_runs.sh [REPEATS [WORKLOAD...]]    defaults: 3, and every workload
# (build/timing/fastest/make_workload --list names them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeats=${1:-3}
shift || true
build=$root/build/timing

for kernel in reference fastest; do
    cmake -S "$root" -B "$build/$kernel" -DCMAKE_BUILD_TYPE=Release -DNQUILLET_KERNEL=$kernel \
        -DNQUILLET_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build/$kernel" -j >/dev/null
done
mkdir -p "$build/data"
declare -A descriptions
while IFS=$'\t' read -r name description; do descriptions[$name]=$description; done \
    < <("$build/fastest/make_workload" --list)
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || mapfile -t workloads < <("$build/fastest/make_workload" --list | cut -f1)

seconds() {  # seconds BINARY ARGS...: wall time of one run
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-8s %-44s %12s %12s %8s\n' workload description reference fast ratio
for w in "${workloads[@]}"; do
    file=$build/data/$w.tc
    options=$("$build/fastest/make_workload" "$w" "$file")
    description=${descriptions[$w]:-}
    : >"$build/data/$w.ref.times"
    : >"$build/data/$w.fast.times"
    for _ in $(seq "$repeats"); do
        # shellcheck disable=SC2086
        seconds "$build/reference/nQuillet" -i "$file" -o "$build/data/$w.ref.res" $options >>"$build/data/$w.ref.times"
        # shellcheck disable=SC2086
        seconds "$build/fastest/nQuillet" -i "$file" -o "$build/data/$w.fast.res" $options >>"$build/data/$w.fast.times"
        cmp -s "$build/data/$w.ref.res" "$build/data/$w.fast.res" || { echo "$w: result files differ" >&2; exit 1; }
    done
    reference=$(median <"$build/data/$w.ref.times")
    fast=$(median <"$build/data/$w.fast.times")
    awk -v w="$w" -v d="$description" -v r="$reference" -v f="$fast" \
        'BEGIN { printf "%-8s %-44s %11.3fs %11.3fs %7.1fx\n", w, d, r, f, r / f }'
done
