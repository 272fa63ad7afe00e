#!/usr/bin/env bash
# End-to-end cases of nQuillet-data's command line: each subcommand's --help and usage errors,
# standard input for "-", a split over an earlier one, and naming and checking listings.
# Usage: data_command_cases.sh NQUILLET_DATA NQUILLET
set -u
data=$1
quillet=$2
. "$(dirname "$0")/harness.sh"
cd "$scratch" || exit 1
# piped FILE ARGS...: runs nQuillet-data with FILE as standard input, through a pipe.
piped() {
    local file=$1
    shift
    cat "$file" | timeout 20 "$data" "$@" >stdout 2>stderr
    status=${PIPESTATUS[1]}
    out=$(cat stdout)
    err=$(cat stderr)
}
# result NAME S M R_HEX SAMPEN_HEX...: a result file whose approximate entropies are all 0.
result() {
    local name=$1 s=$2 m=$3 r=$4 zeros=""
    shift 4
    for _ in $(seq "$s"); do zeros+="00000000"; done
    printf '%s' "$(printf '%02x000000%02x000000%s' "$s" "$m" "$r")$(printf '%s' "$@")$zeros" | sed 's/../\\x&/g' | xargs -0 printf >"$name" 2>/dev/null
}
# courses NAME S T: a time-course file of S courses of T samples, each a different pseudo-random walk.
courses() {
    awk -v s="$2" -v t="$3" 'BEGIN { srand(7); for (i = 0; i < t; i++) { row = ""; for (k = 0; k < s; k++) row = row (k ? "," : "") rand(); print row } }' >"$1.csv"
    "$data" pack --header no "$1.csv" "$1" 2>/dev/null
}

no_nifti=no
"$data" pack-nifti 2>&1 | grep -q 'needs the NIfTI library' && no_nifti=yes

# --- Every subcommand's --help: its synopsis and options on standard output, status 0; a usage
# error: that synopsis alone on standard error, status 2.
while IFS='|' read -r command option bad; do
    run_data "$command" --help
    check "$command --help: status and standard error" "$status:$err" "0:"
    case "$out" in "usage: nQuillet-data $command "*"$option"*"Exit status"*) pass ;; *) fail "$command --help" "$out" ;; esac
    # shellcheck disable=SC2086
    run_data "$command" $bad
    # A build without the NIfTI library says that before it looks at the arguments.
    if [ "$no_nifti" = yes ]; then
        case "$command" in *-nifti)
            check "$command without the NIfTI library" "$status:$err" \
                "1:nQuillet-data: $command needs the NIfTI library, which this build was made without (Debian and Ubuntu package libnifti2-dev: install it and build again)"
            continue ;;
        esac
    fi
    check "$command usage error: status and standard output" "$status:$out" "2:"
    case "$err" in "nQuillet-data: "*"usage: nQuillet-data $command "*"Try 'nQuillet-data $command --help'.") pass ;;
        *) fail "$command usage error" "$err" ;; esac
    others=$(printf '%s\n' "$err" | grep -oE "nQuillet-data (pack|show|info|pack-nifti|unpack-nifti|split|join|coarse-grain) " |
        grep -vc "nQuillet-data $command ")
    check "$command usage error: its synopsis alone" "$others" "0"
done <<'CASES'
pack|--ragged refuse|trim|--bogus a.csv b.tc
show|--multiscale|--scales|--names
info|TIMECOURSES|a.tc b.tc
pack-nifti|--mask MASK|--bogus a.nii b.tc
unpack-nifti|--voxels FILE|only.res
split|--courses N|--parts 0 a.tc p
join|--parts-file|one.res
coarse-grain|--rescale|--scales 0 a.tc p
CASES
run_data show --help --names
check "--help anywhere among a subcommand's arguments" "$status $(head -c 25 stdout)" "0 usage: nQuillet-data show"
run_data frobnicate
case "$err" in *"usage: nQuillet-data pack"*"nQuillet-data coarse-grain"*) pass ;; *) fail "an unknown command" "$err" ;; esac
run_data --help
case "$status $out" in "0 usage: nQuillet-data pack"*"COMMAND --help"*) pass ;; *) fail "--help" "$out" ;; esac

# --- "-" reads standard input: from a pipe and from a redirected file.
printf 'a,b\n1,2\n3,5\n4,4\n2,1\n5,3\n' >table.csv
run_data pack table.csv table.tc
piped table.csv pack - piped.tc
check "pack - out.tc" "$status $(hex piped.tc)" "0 $(hex table.tc)"
case "$err" in "standard input: warning: courses of 5 samples are short"*) pass ;; *) fail "pack - names standard input" "$err" ;; esac
run_data info table.tc
want=$(printf '%s\n' "$out" | tail -n +3)
piped table.tc info -
check "info - from a pipe" "$status $(printf '%s\n' "$out" | head -n 1) $(printf '%s\n' "$out" | tail -n +2)" \
    "0 standard input: 2 time courses of 5 samples $want"
timeout 20 "$data" info - <table.tc >stdout 2>stderr
check "info - from a file: its size too" "$? $(sed -n 2p stdout)" "0 size: 56 bytes, 56 as the header calls for"
measure -i table.tc -o table.res -r 0.5
run_data show --names table.csv table.res
want=$out
piped table.res show --names table.csv -
check "show -" "$status $out" "0 $want"
piped table.csv show --names - table.res
check "show --names -" "$status $out" "0 $want"
timeout 20 "$data" show - <table.res >stdout 2>/dev/null
check "show - from a file" "$? $(tail -n +2 stdout | cut -d, -f1)" "0 0
1"
head -c 15 table.res >cut.res
piped cut.res show -
expect_status_stderr_start "show - of a result file cut short" 1 "standard input: file holds 15 bytes but a result file of 2 courses holds 28"
{ cat table.res; printf 'x'; } >long.res
piped long.res show -
expect_status_stderr_start "show - of a result file with a byte too many" 1 "standard input: file holds 29 bytes but a result file of 2 courses holds 28"
piped table.tc split --parts 2 - piped
check "split -" "$status $(hex piped-0002.tc)" "0 0100000005000000$(head -c 16 table.tc | tail -c 4 | hex)$(tail -c 20 table.tc | hex)"
piped table.tc coarse-grain --scales 1 - piped
check "coarse-grain -" "$status $(hex piped-s01.tc)" "0 $(hex table.tc)"
cp table.res piped-0001.res
piped table.res join - piped-0001.res joined.res
check "join - RESULTS" "$status $(head -c 4 joined.res | hex)" "0 04000000"
# An output that is the file standard input is redirected from is refused, as any input is.
cp table.csv again.csv
timeout 20 "$data" pack - again.csv <again.csv >stdout 2>stderr
status=$? err=$(cat stderr)
expect_status_stderr_start "pack - OUT with OUT as standard input" 1 "again.csv: would replace the input /dev/stdin"
cmp -s again.csv table.csv && pass || fail "pack - OUT with OUT as standard input" "the table was replaced"
timeout 20 "$data" split --parts 1 - piped <piped-0001.tc >stdout 2>stderr
status=$? err=$(cat stderr)
expect_status_stderr_start "split - PREFIX over its own part" 1 "piped-0001.tc: would replace the input /dev/stdin"
for usage in "pack --scale-file - - x.tc" "show --names - -" "join - - x.res" "show --multiscale --scales 1,2 - -"; do
    # shellcheck disable=SC2086
    piped table.csv $usage
    expect_status_stderr_start "standard input twice: '$usage'" 2 "nQuillet-data: "
    case "$err" in *"standard input (-) can be read only once"*) pass ;; *) fail "standard input twice: '$usage'" "$err" ;; esac
done

# --- A split over an earlier one with the same PREFIX leaves none of the earlier parts behind.
courses sixty.tc 60 120
mkdir parts
run_data split --parts 12 sixty.tc parts/x
for part in parts/x-*.tc; do measure -i "$part" -o "${part%.tc}.res"; done
printf 'mine\n' >parts/x-0099.tc
run_data split --parts 5 sixty.tc parts/x
expect_status_stderr_start "split over an earlier split" 0 "parts/x.parts.json: removed 7 parts of the earlier split that this one does not make: parts/x-0006.tc to parts/x-0012.tc"
check "the earlier split's parts beyond the new ones are gone" "$(ls parts/*.tc | tr '\n' ' ')" \
    "parts/x-0001.tc parts/x-0002.tc parts/x-0003.tc parts/x-0004.tc parts/x-0005.tc parts/x-0099.tc "
check "a file the earlier list does not name stays" "$(cat parts/x-0099.tc)" "mine"
for part in parts/x-000[1-5].tc; do measure -i "$part" -o "${part%.tc}.res"; done
# The earlier parts' results are still there: a glob over them is warned about.
run_data join parts/x-*.res all.res
expect_status_stderr_start "join of a glob that takes in stale results" 0 \
    "parts/x.parts.json: warning: lists 5 parts, but results are given for 12 (--parts-file parts/x.parts.json refuses them)"
run_data join parts/x-0001.res parts/x-0002.res parts/x-0004.res parts/x-0005.res four.res
expect_status_stderr_start "join of results with one left out" 0 "parts/x.parts.json: warning: lists 5 parts, but results are given for 4"
run_data join parts/x-000[1-5].res five.res
check "join of the parts the list names: no warning" "$status:$err" "0:"
measure -i sixty.tc -o sixty.res
cmp -s five.res sixty.res && pass || fail "split over a split" "the joined file differs from one run"
# An earlier list naming files that are not this PREFIX's parts: those are never removed.
mkdir other
printf 'keep\n' >keep.tc
printf 'keep\n' >other/y-0003.tc
printf 'keep\n' >other/z-0002.tc
printf '{"parts": [{"file": "../keep.tc", "courses": 1}, {"file": "z-0002.tc", "courses": 1}, {"file": "y-0003.tc", "courses": 1}, {"file": "y-0002.tc", "courses": 1}]}\n' >other/y.parts.json
cp sixty.tc other/y-0002.tc
run_data split --parts 1 other/y-0002.tc other/y
expect_status_stderr_start "split of an earlier part over its own list" 0 "other/y.parts.json: removed 1 part of the earlier split that this one does not make: other/y-0003.tc"
check "only the list's parts of this PREFIX, and never the input, are removed" \
    "$(cat keep.tc other/z-0002.tc) $(head -c 4 other/y-0002.tc | hex)" "keep
keep 3c000000"
# ... nor the file standard input is redirected from.
"$data" split --parts 3 sixty.tc redirected 2>/dev/null
cp redirected-0003.tc third.tc
timeout 20 "$data" split --parts 1 - redirected <redirected-0003.tc >stdout 2>stderr
status=$? err=$(cat stderr)
expect_status_stderr_start "split - over a list naming standard input's file" 0 "redirected.parts.json: removed 1 part of the earlier split that this one does not make: redirected-0002.tc"
cmp -s redirected-0003.tc third.tc && pass || fail "split - over a list naming standard input's file" "removed or changed it"
printf 'not a list' >broken.parts.json
run_data split --parts 2 sixty.tc broken
expect_status_stderr_start "split over a broken list" 1 "broken.parts.json: not JSON: "
case "$err" in *"; it would list an earlier split's parts: remove it, or give another PREFIX") pass ;; *) fail "split over a broken list" "$err" ;; esac
[ ! -e broken-0001.tc ] && pass || fail "split over a broken list" "wrote a part"

# --- show --multiscale: a --scales that contradicts a file's -sNN is refused.
result x-s01.res 2 2 cdcc4c3e 0000803f 0000003f
result x-s02.res 2 2 cdcc4c3e 0000807f 0000c0ff
run_data show --multiscale --scales 7,3 x-s01.res x-s02.res
expect_status_stderr_start "--scales against the files' names" 2 "nQuillet-data: --scales gives scale 7 for x-s01.res, whose name shows scale 1"
check "nothing listed" "$out" ""
run_data show --multiscale --scales 1,2 x-s01.res x-s02.res
check "--scales that agree with the names" "$status $(head -n 1 stdout)" "0 course,sampen_s1,sampen_s2,complexity_index"
# ... and counts the courses whose sample entropy is not finite, file by file, as show does.
check "NaN and infinite values counted on standard error" "$err" \
    "x-s02.res: sample entropy is not finite for 2 of 2 courses: NaN for 1 (no match of length m = 2), infinite for 1 (no match of length m + 1 = 3)"

# --- Naming courses: show --multiscale takes --columns/--skip-columns; show takes --rows and --header.
printf ',left,right\n0,1,2\n1,3,4\n' >indexed.csv
run_data show --multiscale --names indexed.csv --skip-columns 1 x-s01.res x-s02.res
check "show --multiscale --skip-columns" "$status $(tail -n +2 stdout | cut -d, -f1 | tr '\n' ' ')" "0 left right "
run_data show --multiscale --names indexed.csv --columns right,left x-s01.res
check "show --multiscale --columns" "$status $(tail -n +2 stdout | cut -d, -f1 | tr '\n' ' ')" "0 left right "
printf 'id,t1,t2,t3\nsubject01,1,2,3\nsubject02,4,5,6\n' >rows.csv
run_data show --rows --names rows.csv --skip-columns 1 x-s01.res
check "show --names of a --rows table" "$status $(tail -n +2 stdout | cut -d, -f1 | tr '\n' ' ')" "0 subject01 subject02 "
printf 'subject01,1,2,3\n"subject, 2",4,5,6\n' >rows.txt
run_data show --rows --names rows.txt --skip-columns 1 x-s01.res
check "show --rows without a header row" "$status $(tail -n 1 stdout)" '0 "subject, 2",2,0.2,0.5,0'
run_data show --multiscale --rows --names rows.csv --skip-columns 1 x-s01.res x-s02.res
check "show --multiscale --rows" "$status $(tail -n +2 stdout | cut -d, -f1 | tr '\n' ' ')" "0 subject01 subject02 "
run_data show --rows --names rows.csv x-s01.res
expect_status_stderr_start "show --rows with the first column read as samples" 1 "rows.csv:2:1: 'subject01' is not a number"
printf '1,2,3\n4,5,6\n' >numbers.csv
run_data show --rows --names numbers.csv x-s01.res
expect_status_stderr_start "show --rows of a table without names" 1 "numbers.csv: the first column is read as samples, so it cannot name the rows; --skip-columns 1 leaves it out, as for pack"
printf '10,20\n1,2\n3,4\n' >numbered.csv
run_data show --header yes --names numbered.csv x-s01.res
check "show --header yes" "$status $(tail -n +2 stdout | cut -d, -f1 | tr '\n' ' ')" "0 10 20 "
run_data show --header no --names numbered.csv x-s01.res
expect_status_stderr_start "show --header no: no names" 1 "numbered.csv: 0 names for the 2 courses of x-s01.res"
run_data show --rows --header yes --names rows.txt --skip-columns 1 x-s01.res
expect_status_stderr_start "show --rows --header yes: the first row is no course" 1 "rows.txt: 1 name for the 2 courses of x-s01.res"
for usage in "show --header maybe --names numbered.csv x-s01.res" "show --rows x-s01.res" "show --header yes x-s01.res" \
    "show --multiscale --columns 1 x-s01.res" "show --multiscale --names indexed.csv --columns 1 --skip-columns 2 x-s01.res"; do
    # shellcheck disable=SC2086
    run_data $usage
    expect_status_stderr_start "usage: '$usage'" 2 "nQuillet-data: "
done

# --- coarse-grain warns about scales that leave fewer than 100 samples.
courses long.tc 1 1000
run_data coarse-grain --scales 1-20 long.tc cg
expect_status_stderr_start "coarse-grain of scales that leave short courses" 0 \
    "long.tc: warning: 10 of 20 scales leave courses of fewer than 100 samples, short for these estimates (90 samples at scale 11, 50 samples at scale 20; the usual advice is at least 10^m samples)"
run_data coarse-grain --scales 1,10 long.tc ok
check "coarse-grain of scales that leave 100 samples: no warning" "$status:$err" "0:"
run_data coarse-grain --scales 1001 long.tc over
expect_status_stderr_start "coarse-grain of a scale longer than the courses" 1 "long.tc: time courses of 1000 samples are shorter than scale 1001"

summary "data tool command line end-to-end"
