#!/usr/bin/env bash
# Times whole runs of nQuillet with the reference kernel against the default build (the fastest
# kernel this CPU runs), on generated workload files. The runs of each repeat go back to back,
# so all see the same machine; their result files must be identical. Prints the median of each
# and their ratio per workload. A workload with a base (a course of the same length without its
# difficulty: G, H and I) has the base's fast run timed in the same repeats, and the ratio of
# the two. The reference is run only on courses of at most REFERENCE_MOST samples (default
# 200000; one course of 10^6 samples takes it about 20 minutes).
#
# With AGAINST set to another source tree of nQuillet (an earlier commit, say, from `git archive`),
# or to several separated by colons, the default build of each is timed in the same repeats too,
# its result files checked against the fast build's, and the ratio of its time to the fast
# build's printed last, one pair of columns per tree.
#
# Usage: [AGAINST=DIR[:DIR...]] bench/time_runs.sh [REPEATS [WORKLOAD...]]    defaults: 3, and every workload
# (build/timing/fastest/make_workload --list names them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeats=${1:-3}
shift || true
build=$root/build/timing

for kernel in reference fastest; do
    cmake -S "$root" -B "$build/$kernel" -DCMAKE_BUILD_TYPE=Release -DNQUILLET_KERNEL=$kernel \
        -DNQUILLET_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build/$kernel" -j 4 >/dev/null
done
IFS=: read -r -a againsts <<<"${AGAINST:-}"
for a in "${!againsts[@]}"; do
    cmake -S "${againsts[$a]}" -B "$build/against$a" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build/against$a" -j 4 --target nQuillet >/dev/null
done
mkdir -p "$build/data"
declare -A descriptions bases
while IFS=$'\t' read -r name description base; do
    descriptions[$name]=$description
    bases[$name]=$base
done < <("$build/fastest/make_workload" --list)
referenceMost=${REFERENCE_MOST:-200000}
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || mapfile -t workloads < <("$build/fastest/make_workload" --list | cut -f1)

# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"

printf '%-6s %-48s %11s %10s %8s %-6s %10s %8s' workload description reference fast ratio base "base fast" "vs base"
for a in "${!againsts[@]}"; do printf ' %10s %8s' "against$a" "vs fast"; done
printf '\n'
for w in "${workloads[@]}"; do
    file=$build/data/$w.tc
    options=$("$build/fastest/make_workload" "$w" "$file")
    samples=$(od -An -t d4 -j 4 -N 4 "$file" | tr -d ' ')
    base=${bases[$w]:-}
    if [ -n "$base" ]; then baseOptions=$("$build/fastest/make_workload" "$base" "$build/data/$base.tc"); fi
    : >"$build/data/$w.ref.times"
    : >"$build/data/$w.fast.times"
    : >"$build/data/$w.base.times"
    for a in "${!againsts[@]}"; do : >"$build/data/$w.against$a.times"; done
    for _ in $(seq "$repeats"); do
        # shellcheck disable=SC2086
        seconds "$build/fastest/nQuillet" -i "$file" -o "$build/data/$w.fast.res" $options >>"$build/data/$w.fast.times"
        if [ "$samples" -le "$referenceMost" ]; then
            # shellcheck disable=SC2086
            seconds "$build/reference/nQuillet" -i "$file" -o "$build/data/$w.ref.res" $options >>"$build/data/$w.ref.times"
            cmp -s "$build/data/$w.ref.res" "$build/data/$w.fast.res" || { echo "$w: result files differ" >&2; exit 1; }
        fi
        for a in "${!againsts[@]}"; do
            # shellcheck disable=SC2086
            seconds "$build/against$a/nQuillet" -i "$file" -o "$build/data/$w.against$a.res" $options \
                >>"$build/data/$w.against$a.times"
            cmp -s "$build/data/$w.against$a.res" "$build/data/$w.fast.res" || { echo "$w: result files differ" >&2; exit 1; }
        done
        if [ -n "$base" ]; then
            # shellcheck disable=SC2086
            seconds "$build/fastest/nQuillet" -i "$build/data/$base.tc" -o "$build/data/$w.base.res" $baseOptions \
                >>"$build/data/$w.base.times"
        fi
    done
    fast=$(median <"$build/data/$w.fast.times")
    reference=-
    [ -s "$build/data/$w.ref.times" ] && reference=$(median <"$build/data/$w.ref.times")
    baseFast=-
    [ -s "$build/data/$w.base.times" ] && baseFast=$(median <"$build/data/$w.base.times")
    againstFast=
    for a in "${!againsts[@]}"; do againstFast="$againstFast $(median <"$build/data/$w.against$a.times")"; done
    awk -v w="$w" -v d="${descriptions[$w]:-}" -v r="$reference" -v f="$fast" -v b="${base:--}" -v bf="$baseFast" \
        -v a="$againstFast" 'BEGIN {
            ref = r == "-" ? "-" : sprintf("%.3fs", r); ratio = r == "-" ? "-" : sprintf("%.1fx", r / f)
            bfs = bf == "-" ? "-" : sprintf("%.3fs", bf); vs = bf == "-" ? "-" : sprintf("%.2fx", f / bf)
            printf "%-6s %-48s %11s %9.3fs %8s %-6s %10s %8s", w, d, ref, f, ratio, b, bfs, vs
            k = split(a, times, " ")
            for (i = 1; i <= k; ++i) printf " %9.3fs %8s", times[i], sprintf("%.2fx", times[i] / f)
            printf "\n"
        }'
done
