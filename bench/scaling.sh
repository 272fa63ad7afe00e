#!/usr/bin/env bash
# Times whole runs of the default build (the fastest kernel this CPU runs) on one course of N
# samples, N from 10^4 to 10^6, of white noise, a random walk and a constant course (m = 2,
# r = 0.2, scale value the standard deviation), and fits time = c N^k over the lengths from 10^5
# on, where the fixed cost of a run no longer counts. Prints the median of REPEATS runs per cell.
#
# Usage: bench/scaling.sh [REPEATS]    default 3
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeats=${1:-3}
build=$root/build/timing/fastest
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNQUILLET_KERNEL=fastest -DNQUILLET_BENCHMARKS=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j >/dev/null
data=$root/build/timing/data
mkdir -p "$data"
lengths=(10000 30000 100000 300000 1000000)

# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"

printf '%-9s' course
for n in "${lengths[@]}"; do printf ' %10s' "$n"; done
printf ' %9s\n' exponent
for kind in white walk constant; do
    printf '%-9s' "$kind"
    fit=""
    for n in "${lengths[@]}"; do
        file=$data/scaling-$kind-$n.tc
        options=$("$build/make_workload" --course "$kind" "$n" "$file")
        times=""
        for _ in $(seq "$repeats"); do
            # shellcheck disable=SC2086
            times+="$(seconds "$build/nQuillet" -i "$file" -o "$data/scaling.res" $options)"$'\n'
        done
        t=$(printf '%s' "$times" | median)
        printf ' %9.3fs' "$t"
        [ "$n" -ge 100000 ] && fit+="$n $t"$'\n'
    done
    # Least squares of log t against log N.
    printf '%s' "$fit" | awk '{ x = log($1); y = log($2); sx += x; sy += y; sxx += x * x; sxy += x * y; k++ }
        END { printf " %9.2f\n", (k * sxy - sx * sy) / (k * sxx - sx * sx) }'
done
