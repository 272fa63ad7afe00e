#!/usr/bin/env bash
# Whole runs of the real nQuillet binary over many courses, compared byte for byte with the
# result files the repository keeps; and the program that makes those files, run again, must
# give the kept bytes (it is deterministic, and the kept files are current).
# Usage: whole_runs.sh BINARY FIXTURE_MAKER SOURCE_FOLDER. Prints one line a failure and a summary.
set -u
bin=$1
maker=$2
source=$3
fixtures=$source/tests/fixtures
. "$(dirname "$0")/harness.sh"

runs=0
while IFS='|' read -r input options result; do
    case "$input" in '#'* | '') continue ;; esac
    runs=$((runs + 1))
    rm -f "$scratch/out.res"
    # shellcheck disable=SC2086
    timeout 60 "$bin" -i "$source/$input" -o "$scratch/out.res" $options </dev/null >"$scratch/stdout" 2>"$scratch/stderr"
    status=$?
    if [ "$status" != 0 ]; then fail "$input $options" "status $status: $(cat "$scratch/stderr")"; continue; fi
    if [ -s "$scratch/stdout" ] || [ -s "$scratch/stderr" ]; then fail "$input $options" "printed something"; continue; fi
    if cmp -s "$scratch/out.res" "$fixtures/$result"; then pass; else fail "$input $options" "differs from $result"; fi
done <"$fixtures/whole-runs.txt"
[ "$runs" -ge 4 ] || fail "whole-runs.txt" "lists $runs runs"

mkdir "$scratch/made"
if "$maker" "$source" "$scratch/made" >/dev/null; then
    for made in "$scratch/made"/*; do
        name=$(basename "$made")
        if cmp -s "$made" "$fixtures/$name"; then pass; else fail "make_whole_run_fixtures" "$name differs from the kept one"; fi
    done
else
    fail "make_whole_run_fixtures" "status $?"
fi

summary "whole runs"
