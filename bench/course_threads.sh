#!/usr/bin/env bash
# Times one course of 10^6 samples of white noise (m = 2, r = 0.2, scale sd) measured whole on 1
# thread pinned to one core, and on 2 and 4 threads pinned to as many cores, back to back in
# each round, so that all see the same machine (match_bench's "CourseThreads/1000000/THREADS",
# which checks every thread count's counts against one thread's first). Prints the load average
# before each round, each round's times, the medians and the median of the rounds' ratios.
#
# Usage: bench/course_threads.sh [ROUNDS [FIRST_CORE]]    defaults: 5, core 0 (cores 0-3 used)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
first=${2:-0}
build=$root/build/release
cmake --preset release -DNQUILLET_BENCHMARKS=ON >/dev/null && cmake --build --preset release --target match_bench >/dev/null

# Milliseconds of one measurement on `threads` threads pinned to that many cores.
measure() {
    local threads=$1
    taskset -c "$first-$((first + threads - 1))" "$build/match_bench" \
        --benchmark_filter="^CourseThreads/1000000/$threads/" --benchmark_format=csv 2>/dev/null |
        awk -F, '/CourseThreads/ { print $3 }'
}

: >"$build/course_threads.times"
for round in $(seq "$rounds"); do
    echo "round $round: load average $(cut -d' ' -f1-3 /proc/loadavg)"
    one=$(measure 1)
    two=$(measure 2)
    four=$(measure 4)
    printf '  1 thread %8.0f ms   2 threads %8.0f ms   4 threads %8.0f ms\n' "$one" "$two" "$four"
    echo "$one $two $four" >>"$build/course_threads.times"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'median: 1 thread %.0f ms, 2 threads %.0f ms, 4 threads %.0f ms\n' \
    "$(cut -d' ' -f1 "$build/course_threads.times" | median)" "$(cut -d' ' -f2 "$build/course_threads.times" | median)" \
    "$(cut -d' ' -f3 "$build/course_threads.times" | median)"
printf 'median of the rounds'\'' ratios: 2 threads %.2fx, 4 threads %.2fx faster than 1\n' \
    "$(awk '{ print $1 / $2 }' "$build/course_threads.times" | median)" \
    "$(awk '{ print $1 / $3 }' "$build/course_threads.times" | median)"
