#!/usr/bin/env bash
# End-to-end cases on the real nQuillet binary: real files, real standard input, real exit
# statuses. Usage: run_cases.sh BINARY TESTS_FOLDER [SANITIZED]. Prints one line a failure and a
# summary.
set -u
bin=$1
sanitized=${3:-0}
fixtures=$2/fixtures
help_screen=$2/e2e/help-screen.txt
. "$(dirname "$0")/harness.sh"
at_exit 'umount "$scratch/small" 2>/dev/null'
prompt=$'\n(Press enter to continue)\n'

# run STDIN ARGS...: runs the binary in a fresh work folder; sets $status, $out, $err.
run() {
    local stdin=$1
    shift
    rm -rf "$scratch/work" && mkdir "$scratch/work"
    (cd "$scratch/work" && timeout 20 "$bin" "$@" <"$stdin" >"$scratch/stdout" 2>"$scratch/stderr")
    status=$?
    out=$(cat "$scratch/stdout"; printf x)
    out=${out%x}
    err=$(cat "$scratch/stderr")
}

# expect_bytes NAME FILE HEX: the file holds exactly these bytes.
expect_bytes() {
    local got
    got=$(od -An -v -tx1 "$2" 2>/dev/null | tr -d ' \n')
    if [ "$got" = "$3" ]; then pass; else fail "$1" "bytes $got, expected $3"; fi
}

# expect_no_files NAME: the run left nothing in its work folder.
expect_no_files() {
    if [ -z "$(ls -A "$scratch/work")" ]; then pass; else fail "$1" "left $(ls -A "$scratch/work")"; fi
}

help=$(cat "$help_screen"; printf x)
help=${help%x}
printf '\n\n\n' >"$scratch/enters"

# --- Usage paths: message, help screen, waits, status 0, nothing on standard error.
while IFS='|' read -r name args want; do
    want=$(printf "$want"; printf x)
    want=${want%x}
    for stdin in "$scratch/enters" /dev/null; do
        # shellcheck disable=SC2086
        run "$stdin" $args
        expect_status_stdout_stderr_start "$name (stdin $(basename "$stdin"))" 0 "$want$help" ""
        expect_no_files "$name leaves no file"
    done
done <<'CASES'
no arguments||\nNot enough input parameters!\n\n\n(Press enter to continue)\n
help|-?|
help with trailing text|-?help|
help after other options|-d 3 -?|
unknown option|-x|\nUnrecognized option -x!\n\n
upper-case option|-D 3|\nUnrecognized option -D!\n\n
double dash|--input a|\nUnrecognized option --input!\n\n
lone dash|-|\nUnrecognized option -!\n\n
option without its value|-i in.dat -o|\nUnrecognized option -o!\n\n
bare file name|data.dat|\nNo data file specified!\n\n(Press enter to continue)\n
CASES

# --- Each Enter wait reads one character: the run ends only after as many characters as waits.
count_waits() {
    local fifo=$scratch/fifo count=0 tries
    rm -f "$fifo" && mkfifo "$fifo"
    "$bin" "$@" <"$fifo" >/dev/null 2>&1 &
    local pid=$!
    exec 7>"$fifo"
    while [ "$count" -lt 4 ]; do
        printf 'x' >&7
        count=$((count + 1))
        for tries in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null || break
    done
    exec 7>&-
    wait "$pid"
    echo "$count"
}
for entry in "2:" "1:-?" "1:-x" "2:data.dat"; do
    want=${entry%%:*}
    # shellcheck disable=SC2086
    got=$(count_waits ${entry#*:})
    if [ "$got" = "$want" ]; then pass; else fail "waits for '${entry#*:}'" "$got characters read, expected $want"; fi
done

# --- Runs that measure.
roundings=$fixtures/worked-roundings.tc
expected_roundings=$(od -An -v -tx1 "$fixtures/worked-roundings-r0.5.res" | tr -d ' \n')

run /dev/null -i "$roundings" -o out.res -r 0.5
expect_status_stdout_stderr_start "worked example" 0 "" ""
expect_bytes "worked example result" "$scratch/work/out.res" "$expected_roundings"

run /dev/null -i "$fixtures/trailing-bytes.tc" -o out.res -r 0.5
expect_status_stdout_stderr_start "trailing bytes" 0 "" ""
expect_bytes "trailing bytes change nothing" "$scratch/work/out.res" "$expected_roundings"

for d in 0 1 -5; do
    run /dev/null -i "$roundings" -o out.res -r 0.5 -d "$d"
    expect_status_stdout_stderr_start "-d $d" 0 "" ""
    expect_bytes "-d $d measures with m = 2" "$scratch/work/out.res" "$expected_roundings"
done

for v in 0 3; do
    run /dev/null -v "$v" -i "$roundings" -o out.res -r 0.5
    expect_status_stdout_stderr_start "-v $v" 0 "" ""
    expect_bytes "-v $v changes nothing" "$scratch/work/out.res" "$expected_roundings"
done

run /dev/null -dimension 3 -i "$fixtures/worked-ties.tc" -o long.res -r 1
cp "$scratch/work/long.res" "$scratch/long.res"
run /dev/null -d 3 -i "$fixtures/worked-ties.tc" -o short.res -r 1
if cmp -s "$scratch/long.res" "$scratch/work/short.res"; then pass; else fail "-dimension 3" "differs from -d 3"; fi
expect_bytes "-d 3 header" <(head -c 8 "$scratch/long.res") "0100000003000000"

run /dev/null -s 5 -t 100 -i "$fixtures/two-courses.tc" -o out.res
expect_status_stdout_stderr_start "-s and -t" 0 "" ""
if [ "$(head -c 4 "$scratch/work/out.res" | od -An -tx1 | tr -d ' ')" = 02000000 ] &&
    [ "$(wc -c <"$scratch/work/out.res")" = 28 ]; then pass; else fail "-s and -t" "the header's counts were not used"; fi

run /dev/null -i "$fixtures/two-courses.tc" -o out.res
expect_bytes "r defaults to 0.2" <(head -c 12 "$scratch/work/out.res") "0200000002000000cdcc4c3e"

run /dev/null -i "$fixtures/no-courses.tc" -o out.res -r 0.5
expect_status_stdout_stderr_start "no courses" 0 "" ""
expect_bytes "no courses give the header alone" "$scratch/work/out.res" "00000000020000000000003f"

run /dev/null -i "$roundings"
expect_status_stdout_stderr_start "without -o" 0 "" ""
expect_no_files "without -o nothing is written"

run /dev/null -i "$roundings" data.dat -o out.res
expect_status_stdout_stderr_start "a bare name ends the scan" 0 "" ""
expect_no_files "options after a bare name are never seen"

run /dev/null -i <(cat "$fixtures/two-courses.tc") -o piped.res
cp "$scratch/work/piped.res" "$scratch/piped.res"
run /dev/null -i "$fixtures/two-courses.tc" -o plain.res
if cmp -s "$scratch/piped.res" "$scratch/work/plain.res"; then pass; else fail "input through a pipe" "differs from the file"; fi

# A pipe of several MiB: the blocks grow from their first size many times over (the scale
# values once, the samples thrice). Through a pipe, a FIFO and standard input the result must be
# the file's, byte for byte. Integer samples, and scale values from 0 to 6, so that a sample or a
# scale value read wrong changes the counts.
big=$scratch/big.tc
perl -e 'my ($s, $t) = (300000, 5); binmode STDOUT;
    print pack("l<l<", $s, $t), pack("f<*", map { $_ % 7 } 0 .. $s - 1);
    my $x = 12345; my @v;
    for (1 .. $s * $t) { $x = ($x * 1103515245 + 12345) % 2147483648; push @v, ($x >> 16) % 4; }
    print pack("f<*", @v);' >"$big"
run /dev/null -i "$big" -o file.res
expect_status_stdout_stderr_start "several MiB from a file" 0 "" ""
cp "$scratch/work/file.res" "$scratch/big-file.res"
expect_same_result() {
    expect_status_stdout_stderr_start "$1" 0 "" ""
    if cmp -s "$scratch/big-file.res" "$scratch/work/out.res"; then pass; else fail "$1" "result differs from the file's"; fi
}
run /dev/null -i <(cat "$big") -o out.res
expect_same_result "several MiB through a pipe"
rm -f "$scratch/big.fifo" && mkfifo "$scratch/big.fifo"
timeout 20 bash -c 'cat "$1" >"$2"' _ "$big" "$scratch/big.fifo" &
run /dev/null -i "$scratch/big.fifo" -o out.res
wait
expect_same_result "several MiB through a FIFO"
rm -rf "$scratch/work" && mkdir "$scratch/work"
(cd "$scratch/work" && cat "$big" | timeout 20 "$bin" -i /dev/stdin -o out.res >"$scratch/stdout" 2>"$scratch/stderr")
status=$?
out=$(cat "$scratch/stdout")
err=$(cat "$scratch/stderr")
expect_same_result "several MiB on standard input"

printf 'old result that must go' >"$scratch/existing.res"
run /dev/null -i "$roundings" -o "$scratch/existing.res" -r 0.5
expect_bytes "an existing result is replaced whole" "$scratch/existing.res" "$expected_roundings"

# --- Refused input: one line naming the file, status 1, no result file.
while IFS='|' read -r name fixture problem; do
    run /dev/null -i "$fixtures/$fixture" -o out.res
    expect_status_stdout_stderr_start "$name" 1 "" "$fixtures/$fixture: $problem"
    expect_no_files "$name leaves no result"
done <<'CASES'
missing input|missing.tc|No such file or directory
input is a folder|.|Is a directory
truncated header|truncated-header.bin|truncated header: 6 of 8 bytes
short samples|short-samples.bin|file holds 30 bytes but its header calls for 40
header claiming 2^60 samples|claims-2p60-samples.bin|file holds 40 bytes but its header calls for 4611686022722355208
negative count|negative-count.bin|header gives a negative number of time courses (-1)
negative length|negative-length.bin|header gives a negative time-course length (-3)
courses shorter than m|shorter-than-m.bin|time courses of 1 sample are shorter than the embedding dimension 2
CASES

run /dev/null -i "$fixtures/two-courses.tc" -d 4 -o out.res
expect_status_stdout_stderr_start "courses shorter than -d" 1 "" "$fixtures/two-courses.tc: time courses of 3 samples are shorter than the embedding dimension 4"

# A short pipe whose header claims 2 GiB of samples is refused as short, without obtaining them.
{ printf '\001\000\000\000\000\000\000\040'; head -c 1000 /dev/zero; } >"$scratch/claims-2gib.bin"
# (A sanitizer's shadow memory does not fit under the limit, so there it runs without one.)
memory_limit=400000
[ "$sanitized" = 1 ] && memory_limit=unlimited
rm -rf "$scratch/work" && mkdir "$scratch/work"
(ulimit -v "$memory_limit"; cd "$scratch/work" && "$bin" -i <(cat "$scratch/claims-2gib.bin") -o out.res) 2>"$scratch/stderr"
status=$?
out=""
err=$(cat "$scratch/stderr")
expect_status_stdout_stderr_start "short pipe with a huge header" 1 "" "/dev/fd/"
case "$err" in *"file holds 1008 bytes but its header calls for 2147483660"*) pass ;; *) fail "short pipe message" "$err" ;; esac
expect_no_files "short pipe leaves no result"

# Memory that runs out after the samples are loaded is reported once, naming the file, on every
# kernel: 80 MB of samples fit under the limit, the count arrays (twice as much) do not.
if [ "$sanitized" != 1 ]; then
    # One course of 20 000 000 samples, scale value 0, samples 0.
    { printf '\001\000\000\000\000\055\061\001'; head -c 80000004 /dev/zero; } >"$scratch/long-course.tc"
    rm -rf "$scratch/work" && mkdir "$scratch/work"
    (ulimit -v 190000; cd "$scratch/work" && timeout 20 "$bin" -i "$scratch/long-course.tc" -o out.res) \
        </dev/null >"$scratch/stdout" 2>"$scratch/stderr"
    status=$?
    out=$(cat "$scratch/stdout")
    err=$(cat "$scratch/stderr")
    expect_status_stdout_stderr_start "memory runs out" 1 "" "$scratch/long-course.tc: cannot obtain memory for 1 time course of 20000000 samples"
    expect_no_files "memory runs out leaves no result"
    rm -f "$scratch/long-course.tc"
else
    skip "memory runs out" "a sanitizer's shadow memory does not fit under the limit"
fi

# --- Result files that cannot be written: the name and the cause, status 1, nothing left behind.
mkdir -p "$scratch/folder"
while IFS='|' read -r name target cause; do
    target=${target//@/$scratch}
    run /dev/null -i "$roundings" -o "$target"
    expect_status_stdout_stderr_start "$name" 1 "" "$target: $cause"
    expect_no_files "$name leaves nothing"
done <<'CASES'
full disk|/dev/full|No space left on device
missing folder|missing/out.res|No such file or directory
result name is a folder|@/folder|Is a directory
CASES

printf 'an older result' >"$scratch/kept.res"
run /dev/null -i "$fixtures/missing.tc" -o "$scratch/kept.res"
if [ "$(cat "$scratch/kept.res")" = "an older result" ]; then pass; else fail "failed run" "changed the older result"; fi

# --- Extreme and damaged input.
# le32 V: the 4 little-endian bytes of a 32-bit integer, as printf escapes.
le32() { local v=$(( $1 & 0xFFFFFFFF )); printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)); }
header() { printf "$(le32 "$1")$(le32 "$2")"; }

# A valid file cut at every length is refused with the right message, and whole it is measured.
full=$(wc -c <"$fixtures/two-courses.tc")
for length in $(seq 0 "$full"); do
    head -c "$length" "$fixtures/two-courses.tc" >"$scratch/cut.tc"
    run /dev/null -i "$scratch/cut.tc" -o out.res
    if [ "$length" -eq "$full" ]; then
        expect_status_stdout_stderr_start "uncut file" 0 "" ""
    elif [ "$length" -lt 8 ]; then
        expect_status_stdout_stderr_start "cut at $length" 1 "" "$scratch/cut.tc: truncated header: $length of 8 bytes"
        expect_no_files "cut at $length leaves no result"
    else
        expect_status_stdout_stderr_start "cut at $length" 1 "" "$scratch/cut.tc: file holds $length bytes but its header calls for 40 "
        expect_no_files "cut at $length leaves no result"
    fi
done

# Headers at the edges of the 32-bit range, and products that overflow 32 and 64 bits.
while IFS='|' read -r s t status problem; do
    { header "$s" "$t"; head -c 64 /dev/zero; } >"$scratch/edge.tc"
    run /dev/null -i "$scratch/edge.tc" -o out.res
    expect_status_stdout_stderr_start "header s=$s t=$t" "$status" "" "${problem:+$scratch/edge.tc: $problem}"
done <<'CASES'
0|0|0|
0|2147483647|0|
0|-1|1|header gives a negative time-course length (-1)
-1|3|1|header gives a negative number of time courses (-1)
-2147483648|3|1|header gives a negative number of time courses (-2147483648)
1|-2147483648|1|header gives a negative time-course length (-2147483648)
1|0|1|time courses of 0 samples are shorter than the embedding dimension 2
1|2147483647|1|file holds 72 bytes but its header calls for 8589934600 (1 time course of 2147483647 samples)
65536|65536|1|file holds 72 bytes but its header calls for 17180131336 (65536 time courses of 65536 samples)
2147483647|2147483647|1|file holds 72 bytes but its header calls for 18446744065119617032 (2147483647 time courses of 2147483647 samples)
CASES

# Extreme option values: -d at the int32 edges, -r beyond the ordinary, -t past the int32 range.
run /dev/null -i "$fixtures/two-courses.tc" -o out.res -d 2147483647
expect_status_stdout_stderr_start "-d 2147483647" 1 "" "$fixtures/two-courses.tc: time courses of 3 samples are shorter than the embedding dimension 2147483647"
run /dev/null -i "$fixtures/no-courses.tc" -o out.res -d 2147483647 -r 0.5
expect_bytes "-d 2147483647 with no courses" "$scratch/work/out.res" "00000000ffffff7f0000003f"
run /dev/null -i "$roundings" -o out.res -r 0.5 -d -2147483648
expect_bytes "-d -2147483648 measures with m = 2" "$scratch/work/out.res" "$expected_roundings"
run /dev/null -i "$roundings" -o out.res -r 0.5 -t 99999999999 -s -99999999999
expect_bytes "-t and -s past the int32 range change nothing" "$scratch/work/out.res" "$expected_roundings"
while IFS='|' read -r r bytes; do
    run /dev/null -i "$roundings" -o out.res -r "$r"
    expect_status_stdout_stderr_start "-r $r" 0 "" ""
    expect_bytes "-r $r is kept as given" <(head -c 12 "$scratch/work/out.res" | tail -c 4) "$bytes"
done <<'CASES'
nan|0000c07f
inf|0000807f
1e39|0000807f
-0|00000080
CASES

# An input that cannot be read: only a user other than root can be refused one.
if [ "$(id -u)" != 0 ]; then
    cp "$roundings" "$scratch/locked.tc" && chmod 000 "$scratch/locked.tc"
    run /dev/null -i "$scratch/locked.tc" -o out.res
    expect_status_stdout_stderr_start "unreadable input" 1 "" "$scratch/locked.tc: Permission denied"
else
    skip "unreadable input" "root reads every file"
fi

# A disk that fills while the result is written: the older result stays whole, nothing is left.
if mkdir -p "$scratch/small" && mount -t tmpfs -o size=16k tmpfs "$scratch/small" 2>/dev/null; then
    { header 1000 3; head -c 16000 /dev/zero; } >"$scratch/thousand.tc"
    printf 'an older result' >"$scratch/small/old.res"
    head -c 8192 /dev/zero >"$scratch/small/filler" 2>/dev/null
    run /dev/null -i "$scratch/thousand.tc" -o "$scratch/small/old.res"
    expect_status_stdout_stderr_start "disk full while writing" 1 "" "$scratch/small/old.res: No space left on device"
    if [ "$(cat "$scratch/small/old.res")" = "an older result" ] && [ "$(ls "$scratch/small")" = "filler
old.res" ]; then pass; else fail "disk full while writing" "the older result changed or a partial file was left: $(ls "$scratch/small")"; fi
    umount "$scratch/small"
else
    skip "disk full while writing" "cannot mount a small tmpfs here (needs root)"
fi

summary "end-to-end"
