#!/usr/bin/env bash
# Peak resident memory of `nQuillet-data pack` on three large generated tables, against the size
# of the time-course file it writes: 200 columns x 100 000 rows, one column of 10^7 rows, and a
# single line of about 1 GB (packed with --rows). The tables are made in a scratch folder (about
# 1.4 GB) and removed afterwards.
# Usage: bash bench/pack_memory.sh [NQUILLET_DATA] [SCRATCH]
set -euo pipefail
data=${1:-build/release/nQuillet-data}
scratch=$(mktemp -d "${2:-/tmp}/pack-memory.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Blocks of pseudo-random decimals, repeated: deterministic and quick to write.
python3 - "$scratch" <<'PY'
import random, sys
folder = sys.argv[1]
rng = random.Random(1)
cells = ['%.6f' % rng.uniform(-100, 100) for _ in range(100003)]
with open(folder + '/wide.csv', 'w') as f:
    f.write(','.join('c%d' % k for k in range(200)) + '\n')
    for row in range(100000):
        start = (row * 211) % 99000
        f.write(','.join(cells[start:start + 200]) + '\n')
with open(folder + '/long.csv', 'w') as f:
    f.write('value\n')
    block = '\n'.join(cells[:100000]) + '\n'
    for _ in range(100):
        f.write(block)
with open(folder + '/line.csv', 'w') as f:
    block = ','.join(cells[:100000])
    written = 0
    while written < 1_000_000_000:
        f.write(block + ',')
        written += len(block) + 1
    f.write('0\n')
PY

measure() {
    local label=$1 table=$2
    shift 2
    local status=0
    /usr/bin/time -v "$data" pack "$@" "$table" "$scratch/out.tc" 2>"$scratch/time.txt" || status=$?
    local peak table_mb file_mb
    peak=$(awk '/Maximum resident set size/ {print $6}' "$scratch/time.txt")
    table_mb=$(( $(stat -c %s "$table") / 1000000 ))
    file_mb=0
    [ -f "$scratch/out.tc" ] && file_mb=$(( $(stat -c %s "$scratch/out.tc") / 1000000 ))
    printf '%-28s table %5d MB  file %5d MB  peak %6d MiB  bound %6d MiB  %s s  status %d\n' "$label" "$table_mb" \
        "$file_mb" $((peak / 1024)) $((2 * file_mb * 1000000 / 1048576 + 64)) \
        "$(awk '/Elapsed/ {print $8}' "$scratch/time.txt")" "$status"
    rm -f "$scratch/out.tc"
}
measure "200 x 100000" "$scratch/wide.csv"
measure "1 x 10^7" "$scratch/long.csv"
measure "one line of 1 GB, --rows" "$scratch/line.csv" --rows
measure "one line of 1 GB" "$scratch/line.csv"
