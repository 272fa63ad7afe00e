#!/usr/bin/env bash
# Prints a result file of nQuillet as a table: course, sample entropy, approximate entropy.
# Usage: show-results.sh RESULT_FILE [NAME...] (names, if given, label the courses in order)
set -euo pipefail
file=$1
shift
s=$(od -An -t d4 -N 4 "$file" | tr -d ' ')
m=$(od -An -t d4 -j 4 -N 4 "$file" | tr -d ' ')
r=$(od -An -t f4 -j 8 -N 4 "$file" | tr -d ' ')
echo "# s = $s courses, m = $m, r = $r"
printf '%-8s %-14s %-14s %s\n' course sampen apen name
paste <(seq 0 $((s - 1))) \
    <(od -An -v -w4 -t f4 -j 12 -N $((4 * s)) "$file") \
    <(od -An -v -w4 -t f4 -j $((12 + 4 * s)) -N $((4 * s)) "$file") \
    <(for name in "$@"; do echo "$name"; done) |
    awk -F'\t' '{ gsub(/ /, "", $2); gsub(/ /, "", $3); printf "%-8s %-14s %-14s %s\n", $1, $2, $3, $4 }'
