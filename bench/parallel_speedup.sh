#!/usr/bin/env bash
# Times one nQuillet run over 50 000 courses of 600 samples against the same file split into
# parts, measured side by side with GNU parallel and again with xargs -P, and joined (split and
# join timed with them). All go back to back in each repeat, so they see the same machine; each
# joined result must be the bytes of the single run. Prints the load average before each repeat, the median of each
# and the speed-up.
#
# Usage: bench/parallel_speedup.sh [REPEATS [JOBS [PARTS]]]   defaults: 5, all cores, 4 x JOBS
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeats=${1:-5}
jobs=${2:-$(nproc)}
parts=${3:-$((4 * jobs))}
build=$root/build/release
data=$root/build/speedup
cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
PATH=$build:$PATH
mkdir -p "$data"
cd "$data"

if [ ! -s courses.tc ]; then
    # AR(1) courses, fMRI-like, written once and kept between runs.
    awk 'BEGIN { srand(1); for (k = 0; k < 50000; ++k) { x = 0; line = "";
        for (i = 0; i < 600; ++i) { x = 0.6 * x + rand() - 0.5; line = line (i ? " " : "") sprintf("%.6g", x) } print line } }' \
        >courses.txt
    nQuillet-data pack --rows courses.txt courses.tc
    rm courses.txt
fi

TIMEFORMAT=%R
phases=(single split parallel join xargs)
for phase in "${phases[@]}"; do : >"$phase.times"; done
for repeat in $(seq "$repeats"); do
    echo "repeat $repeat: load average $(cut -d' ' -f1-3 /proc/loadavg)"
    { time nQuillet -i courses.tc -o whole.res; } 2>>single.times
    rm -rf parts && mkdir parts
    { time nQuillet-data split --parts "$parts" courses.tc parts/courses; } 2>>split.times
    { time parallel -j "$jobs" nQuillet -i {} -o {.}.res ::: parts/courses-*.tc; } 2>>parallel.times
    { time nQuillet-data join --parts-file parts/courses.parts.json parts/courses-*.res joined.res; } 2>>join.times
    cmp -s whole.res joined.res || { echo "the joined result differs from the single run" >&2; exit 1; }
    rm parts/courses-*.res joined.res
    { time printf '%s\n' parts/courses-*.tc |
        xargs -P "$jobs" -I{} sh -c 'nQuillet -i "$1" -o "${1%.tc}.res"' sh {}; } 2>>xargs.times
    nQuillet-data join --parts-file parts/courses.parts.json parts/courses-*.res joined.res
    cmp -s whole.res joined.res || { echo "the joined result differs from the single run" >&2; exit 1; }
done
median() { sort -g "$1.times" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for phase in "${phases[@]}"; do echo "$phase: $(tr '\n' ' ' <"$phase.times")s, median $(median "$phase")"; done
awk -v a="$(median single)" -v s="$(median split)" -v p="$(median parallel)" -v j="$(median join)" -v n="$jobs" -v k="$parts" \
    'BEGIN { printf "speed-up on %d jobs, %d parts: %.1fx for the measurements, %.1fx with split and join\n", n, k, a / p, a / (s + p + j) }'
awk -v a="$(median single)" -v s="$(median split)" -v p="$(median xargs)" -v j="$(median join)" \
    'BEGIN { printf "with xargs -P instead: %.1fx for the measurements, %.1fx with split and join\n", a / p, a / (s + p + j) }'
