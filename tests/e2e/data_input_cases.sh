#!/usr/bin/env bash
# End-to-end cases of nQuillet-data on tables and images as they come: missing values, courses
# of unequal length, separators, headers and columns, plain-CSV listings, NIfTI voxels checked.
# Usage: data_input_cases.sh NQUILLET_DATA NQUILLET NIFTI_FIXTURE TESTS_FOLDER [PYTHON]
set -u
data=$1
quillet=$2
fixture=$3
tables=$4/fixtures/tables
python=${5:-/usr/bin/python3}
. "$(dirname "$0")/harness.sh"
cd "$scratch" || exit 1
# The scale value of course K (0-based) of a time-course file, as hex.
scale_hex() { tail -c +$((9 + 4 * $2)) "$1" | head -c 4 | hex; }

# --- Tables as they come: each packs to the same bytes as the plain blank-separated table.
"$data" pack --scale one "$tables/plain-two-courses.txt" plain.tc 2>/dev/null
while IFS='|' read -r label options table; do
    rm -f same.tc
    # shellcheck disable=SC2086
    run_data pack --scale one $options "$tables/$table" same.tc
    expect_status_stderr_start "$label" 0 ""
    if cmp -s plain.tc same.tc; then pass; else fail "$label" "packed other bytes than the plain table"; fi
done <<'CASES'
a byte-order mark is skipped, not part of the first name||bom-header.csv
a byte-order mark before numbers loses no sample||bom-before-numbers.txt
semicolons and decimal commas on the first row|--decimal-comma|semicolons-and-commas-in-first-row.csv
CRLF line ends||crlf-line-ends.csv
CR line ends||cr-line-ends.csv
semicolons and decimal commas|--decimal-comma|semicolon-decimal-comma.csv
trailing separators are no cells||trailing-separators.csv
tabs, comment and blank lines||comments-and-blank-lines.tsv
pandas' index column left out by number|--skip-columns 1|pandas-index-column.csv
the columns taken by name|--columns left,right|pandas-index-column.csv
the columns taken by range|--columns 2-3|pandas-index-column.csv
a time column left out by name|--skip-columns time|time-column.csv
numeric names with --header yes|--header yes|numeric-names.csv
a quoted name with the separator in it||quoted-name.csv
a quoted name holds its line break||name-with-line-break.csv
a quoted name holds its CRLF line break||name-with-crlf-line-break.csv
R's row names left out by number|--skip-columns 1|r-row-names.csv
CASES
run_data pack --scale one <(cat "$tables/bom-header.csv") through-a-pipe.tc
check "a table read through a pipe" "$status $(hex through-a-pipe.tc)" "0 $(hex plain.tc)"
run_data pack --scale one --separator '|' "$tables/pipe-separated.txt" pipe.tc
check "--separator |" "$(hex pipe.tc)" "$(hex plain.tc)"
# A quote opens a cell after the separator given, too: a header name holding a line break.
printf 'x|"y\nz"\n1|2\n3|4\n' >quoted-pipe.txt
run_data pack --scale one --separator '|' --columns $'y\nz' quoted-pipe.txt quoted-pipe.tc
check "a quoted name after a given separator" "$status $(hex quoted-pipe.tc)" "0 0100000002000000""0000803f""0000004000008040"
run_data pack --scale one "$tables/numeric-names.csv" numeric.tc
check "numeric names are data without --header yes" "$(head -c 8 numeric.tc | hex)" "0200000005000000"
run_data pack --scale one --header no "$tables/plain-two-courses.txt" no-header.tc
check "--header no" "$(hex no-header.tc)" "$(hex plain.tc)"

# --- Refusals name the file, line and column; nothing is written.
while IFS='|' read -r label options table message; do
    rm -f refused.tc
    # shellcheck disable=SC2086
    run_data pack $options "$tables/$table" refused.tc
    expect_status_stderr_start "$label" 1 "$tables/$table$message"
    [ ! -e refused.tc ] && pass || fail "$label" "wrote refused.tc"
done <<'CASES'
missing values by default||missing-in-two-courses.csv|:3:2: empty cell, the first of 3 missing values in 2 courses; --missing drop leaves those courses out, --missing keep packs the values as NaN
a number beyond single precision||beyond-single-precision.csv|:3:2: a number beyond single precision, the first of 1 missing value in 1 course;
#N/A is a cell, not a comment||hash-na-cell.csv|:3:1: '#N/A', the first of 1 missing value in 1 course;
courses of unequal length||ragged-columns.csv|: courses of unequal length: the shortest, 'b' (column 2), has 2 samples, the longest, 'a' (column 1), has 5; --ragged trim cuts every course to 2
rows of unequal length|--rows|ragged-rows.txt|: courses of unequal length: the shortest, row 2 (line 2), has 3 samples, the longest, row 1 (line 1), has 5; --ragged trim cuts every course to 3
a row longer than the first||row-longer-than-first.csv|:3:3: row has 3 cells, the first row 2 cells
1 cell, not 1 cells|--header no|one-column.csv|:1:1: 'x' is not a number (the first row is read as data: --header no)
a cell that is not a number||not-a-number.csv|:3:2: 'x4' is not a number
a decimal comma without --decimal-comma||semicolon-decimal-comma.csv|:3:2: '4,5' is not a number (--decimal-comma reads a comma as the decimal mark)
a semicolon separates before a comma||semicolons-and-commas-in-first-row.csv|:2:2: '4,5' is not a number (--decimal-comma reads a comma as the decimal mark)
a name not in the header|--columns nope|bom-header.csv|: --columns: no column named 'nope' in the header
a name without a header row|--header no --columns nope|plain-two-courses.txt|: --columns: no header row to find column 'nope' in
a column beyond the table|--skip-columns 3|bom-header.csv|: --skip-columns: no column 3 in a table of 2 columns
drop when every course holds one|--missing drop --columns 2,3|missing-in-two-courses.csv|:3:2: empty cell, the first of 3 missing values in 2 courses; every course holds one, so none is left to pack
pandas' index column is no course||pandas-index-column.csv|: column 1 has no name and holds the row numbers 0, 1, 2, ...: a row index (pandas' to_csv, R's write.csv), not a course; --skip-columns 1 leaves it out
R's row names are no course||r-row-names.csv|: column 1 has no name and holds the row numbers 1, 2, 3, ...: a row index (pandas' to_csv, R's write.csv), not a course; --skip-columns 1 leaves it out
an index of labels points to --skip-columns 1||index-of-labels.csv|:2:1: 'mon' is not a number (column 1 has no name: a row index? --skip-columns 1 leaves it out)
a name two columns share in --columns|--columns a|shared-name.csv|: --columns: 'a' names both column 1 and column 2 of the header; take them by number
a name two columns share in --skip-columns|--skip-columns a|shared-name.csv|: --skip-columns: 'a' names both column 1 and column 2 of the header; take them by number
a quote never closed||unclosed-quote.csv|:2:1: a quoted cell not closed by the end of the file
control characters in a cell are escaped||control-characters.csv|:3:2: '\x1b]0;owned\x07' is not a number
a binary file packed by mistake||../two-courses.tc|: a binary file, not a text table (a zero byte at byte 1)
UTF-16 text||utf16.csv|: UTF-16 text, not a table this tool reads: save it as UTF-8
CASES
# The refusals above are one line each, with no control character of the file in it.
for table in control-characters.csv ../two-courses.tc ../functional.nii; do
    run_data pack "$tables/$table" refused.tc
    check "one printable line for $table" "$status $(wc -l <stderr) $(tr -d '\n' <stderr | LC_ALL=C tr -d '[:print:]' | wc -c)" "1 1 0"
done
# Quoted line breaks count as lines: the row after them is named by its own line.
printf '"a\nb",c\n1,2\n3,x\n' >broken-name.csv
run_data pack broken-name.csv broken-name.tc
check "lines after a quoted line break" "$status $err" "1 broken-name.csv:4:2: 'x' is not a number"

# --- An index column packed as asked is warned about; one taken by --columns is not.
while IFS='|' read -r label options table message; do
    # shellcheck disable=SC2086
    run_data pack --scale one $options "$tables/$table" indexed.tc
    check "$label" "$status $(head -n 1 stderr)" "0 $tables/$table: ${message:-warning: courses of 4 samples are short for these estimates (fewer than 100; the usual advice is at least 10^m samples)}"
done <<'CASES'
--header yes packs the index column, warned|--header yes|pandas-index-column.csv|warning: column 1 has no name and holds the row numbers 0, 1, 2, ...: a row index (pandas' to_csv, R's write.csv) packed as a course; --skip-columns 1 leaves it out
a first column without a name is warned about||unnamed-first-column.csv|warning: column 1 has no name in the header: if it is a row index (pandas' to_csv, R's write.csv), --skip-columns 1 leaves it out
a column that shares its name, taken by number|--columns 3|shared-name.csv|warning: courses of 2 samples are short for these estimates (fewer than 100; the usual advice is at least 10^m samples)
an index column taken by --columns|--columns 1-3|pandas-index-column.csv|
CASES
check "the index column taken by --columns is packed" "$(head -c 8 indexed.tc | hex)" "0300000004000000"

printf '1,2\n' >one-row.csv
run_data pack one-row.csv one-row.tc
expect_status_stderr_start "one row of numbers" 1 "one-row.csv: courses of 1 sample: at least 2 are needed for any estimate; --rows reads a course per row"
printf 'a\n1\n2\n3\n' >short.csv
run_data pack short.csv short.tc
expect_status_stderr_start "a one-column table" 0 "short.csv: warning: courses of 3 samples are short for these estimates (fewer than 100; the usual advice is at least 10^m samples)"
printf 'a\n1\n2\n3\n4\n5\n' >one-cell.csv
run_data pack --columns 2 one-cell.csv x.tc
check "1 column, not 1 columns" "$status $err" "1 one-cell.csv: --columns: no column 2 in a table of 1 column"

# --- Every missing-value marker is refused by default, named in the message.
while IFS='|' read -r cell named; do
    printf 'a,b\n1,2\n3,%s\n5,6\n7,8\n' "$cell" >marker.csv
    run_data pack marker.csv marker.tc
    expect_status_stderr_start "missing value '$cell'" 1 "marker.csv:3:2: $named, the first of 1 missing value in 1 course"
done <<'CASES'
|empty cell
NA|'NA'
N/A|'N/A'
n/a|'n/a'
null|'null'
NaN|'NaN'
nan|'nan'
inf|infinity
-inf|infinity
+inf|infinity
Infinity|infinity
1e400|a number beyond single precision
-1e39|a number beyond single precision
CASES

# --- drop: courses holding a missing value are left out, and listed.
run_data pack --missing drop "$tables/missing-in-two-courses.csv" dropped.tc
expect_status_stderr_start "--missing drop" 0 "$tables/missing-in-two-courses.csv: left out 2 courses with missing values: 'b' (column 2), 'c' (column 3)"
printf 'a\n1\n4\n7\n10\n13\n' >column-a.csv
"$data" pack column-a.csv column-a.tc 2>/dev/null
check "--missing drop keeps the other courses exactly" "$(hex dropped.tc)" "$(hex column-a.tc)"
run_data pack --missing drop --rows "$tables/ragged-rows.txt" dropped-rows.tc
expect_status_stderr_start "--missing drop in rows" 1 "$tables/ragged-rows.txt: courses of unequal length"

# --- keep: missing values go into the file as NaN; the scale comes from the finite samples.
run_data pack --missing keep "$tables/missing-in-two-courses.csv" kept.tc
expect_status_stderr_start "--missing keep warns" 0 "$tables/missing-in-two-courses.csv: warning: 3 missing values in 2 courses packed as NaN; NaN samples are left out of the distance and bias both estimates"
check "--missing keep: 3 courses of 5" "$(head -c 8 kept.tc | hex)" "0300000005000000"
# Course b: 2, NaN, NaN, 11, 14 (samples at 8 + 12 + 20 bytes on).
check "--missing keep writes NaN" "$(tail -c +$((8 + 12 + 20 + 1)) kept.tc | head -c 20 | hex)" "000000400000c07f0000c07f0000304100006041"
printf '2\n11\n14\n' >finite-b.csv
"$data" pack finite-b.csv finite-b.tc 2>/dev/null
check "--missing keep: scale over the finite samples" "$(scale_hex kept.tc 1)" "$(scale_hex finite-b.tc 0)"
printf 'b\n2\n1e400\n11\n14\n' >beyond.csv
"$data" pack --missing keep beyond.csv beyond.tc 2>/dev/null
check "--missing keep: a number beyond single precision is NaN" "$(tail -c +17 beyond.tc | head -c 4 | hex)" "0000c07f"

# --- --ragged trim cuts every course to the shortest, and says so.
run_data pack --ragged trim "$tables/ragged-columns.csv" trimmed.tc
expect_status_stderr_start "--ragged trim" 0 "$tables/ragged-columns.csv: courses of unequal length cut to the shortest, 'b' (column 2): 2 samples each (the longest, 'a' (column 1), has 5)"
printf '1 2 3\n4 5 6\n' >first-two-rows.txt
"$data" pack first-two-rows.txt first-two-rows.tc 2>/dev/null
check "--ragged trim keeps the first rows exactly" "$(hex trimmed.tc)" "$(hex first-two-rows.tc)"
run_data pack --rows --ragged trim "$tables/ragged-rows.txt" trimmed-rows.tc
printf '1 2 3\n6 7 8\n9 10 11\n' >rows-of-three.txt
"$data" pack --rows rows-of-three.txt rows-of-three.tc 2>/dev/null
check "--ragged trim by rows" "$(hex trimmed-rows.tc)" "$(hex rows-of-three.tc)"
# A beat missing inside a shorter course: trimmed first, then the missing value is dealt with.
printf 'a,b,c\n1,2,3\n4,NA,6\n7,8,9\n10,,12\n13,,\n' >heartbeats.csv
run_data pack --ragged trim heartbeats.csv beats.tc
check "trim, then a missing beat is refused" "$status $(tail -n 1 stderr | cut -d';' -f1)" "1 heartbeats.csv:3:2: 'NA', the first of 1 missing value in 1 course"
run_data pack --ragged trim --missing drop heartbeats.csv beats.tc
check "trim, then drop" "$status $(head -c 8 beats.tc | hex)" "0 0200000003000000"

# --- Usage errors: status 2 and the synopsis.
for usage in "pack --missing maybe x.csv x.tc" "pack --ragged pad x.csv x.tc" "pack --header sometimes x.csv x.tc" \
    "pack --columns 1 --skip-columns 2 x.csv x.tc" "pack --columns 3-1 x.csv x.tc" \
    "pack --columns 1,,2 x.csv x.tc" "pack --skip-columns 0 x.csv x.tc" "pack --columns 0-2 x.csv x.tc" "pack --separator ab x.csv x.tc" \
    "pack --decimal-comma --separator , x.csv x.tc" "pack --scale one --scale-file s.txt x.csv x.tc" \
    "show --comment" "show --columns 1 r.res" "show --bogus r.res"; do
    # shellcheck disable=SC2086
    run_data $usage
    expect_status_stderr_start "usage: '$usage'" 2 "nQuillet-data: "
done
# A build without the NIfTI library answers every NIfTI subcommand with what it lacks instead.
for usage in "pack-nifti --scale median i.nii x.tc" "pack-nifti --missing maybe i.nii x.tc" "unpack-nifti --voxels"; do
    if [ "$fixture" = none ]; then
        skip "usage" "'$usage': this build has no NIfTI subcommands"
        continue
    fi
    # shellcheck disable=SC2086
    run_data $usage
    expect_status_stderr_start "usage: '$usage'" 2 "nQuillet-data: "
done
run_data --version
check "--version" "$status $out" "0 nQuillet-data 0.1"

# --- show: a plain CSV that csv readers take with default options.
printf 'x,y\n' >names.csv
awk 'BEGIN { s = 7; for (i = 0; i < 300; ++i) { s = (s * 1103515245 + 12345) % 2147483648; printf "%d,%d\n", s % 100, i % 2 } }' >>names.csv
printf 'constant,flat\n' >flat.csv
for i in $(seq 1 120); do printf '5,5\n' >>flat.csv; done
"$data" pack names.csv names.tc 2>/dev/null && "$quillet" -i names.tc -o names.res
run_data show --names names.csv names.res
expect_status_stderr_start "show" 0 ""
check "show header and rows" "$(head -n 1 stdout) $(wc -l <stdout)" "course,m,r,sample_entropy,approximate_entropy 3"
check "show gives m and r on every row" "$(tail -n +2 stdout | cut -d, -f1-3 | tr '\n' ' ')" "x,2,0.2 y,2,0.2 "
run_data show --comment names.res
check "--comment restores the comment line" "$(head -n 2 stdout | tr '\n' ' ')" "# s=2 m=2 r=0.2 course,m,r,sample_entropy,approximate_entropy "
"$data" pack --scale one flat.csv flat.tc 2>/dev/null && "$quillet" -i flat.tc -o flat.res -r -1
run_data show flat.res
check "show summarises NaN sample entropies on stderr" "$err" "flat.res: sample entropy is not finite for 2 of 2 courses: NaN for 2 (no match of length m = 2)"

if "$python" -c 'import csv' 2>/dev/null; then
    "$data" show --names names.csv names.res >listing.csv 2>/dev/null
    got=$("$python" - listing.csv <<'PY'
import csv, math, sys
with open(sys.argv[1], newline='') as f:
    rows = list(csv.DictReader(f))
assert [r['course'] for r in rows] == ['x', 'y'], rows
assert all(r['m'] == '2' and float(r['r']) == float('0.2') for r in rows)
for r in rows:
    float(r['sample_entropy']), float(r['approximate_entropy'])
print(len(rows), sorted(rows[0].keys()))
PY
)
    check "show read back by Python's csv module" "$got" "2 ['approximate_entropy', 'course', 'm', 'r', 'sample_entropy']"
else
    skip "show read back by Python's csv module" "no $python"
fi
if "$python" -c 'import pandas' 2>/dev/null; then
    "$data" show --names names.csv names.res >listing.csv 2>/dev/null
    got=$("$python" - listing.csv flat.res <<'PY'
import sys
import pandas as pd
frame = pd.read_csv(sys.argv[1])
assert list(frame.columns) == ['course', 'm', 'r', 'sample_entropy', 'approximate_entropy'], frame.columns
assert frame['sample_entropy'].dtype.kind == 'f' and frame['m'].dtype.kind == 'i'
print(frame.shape, list(frame['course']))
PY
)
    check "show read back by pandas" "$got" "(2, 5) ['x', 'y']"
    "$data" show flat.res >flat.csv.out 2>/dev/null
    got=$("$python" -c 'import pandas as pd, sys; f = pd.read_csv(sys.argv[1]); print(f["sample_entropy"].isna().sum(), f.shape)' flat.csv.out)
    check "pandas reads nan as missing" "$got" "2 (2, 5)"
else
    skip "show read back by pandas" "pandas is not importable by $python"
fi

if "$python" -c 'import numpy' 2>/dev/null; then
    "$data" show --names names.csv names.res >listing.csv 2>/dev/null
    got=$("$python" -c 'import numpy as np, sys; a = np.genfromtxt(sys.argv[1], delimiter=",", names=True); print(a.dtype.names, a["m"].tolist(), int(np.isfinite(a["sample_entropy"]).sum()))' listing.csv)
    check "show read back by numpy.genfromtxt(delimiter=',', names=True)" "$got" "('course', 'm', 'r', 'sample_entropy', 'approximate_entropy') [2.0, 2.0] 2"
else
    skip "show read back by numpy.genfromtxt" "numpy is not importable by $python"
fi

# show --names with the same column choice as pack: pandas' index column left out.
"$data" pack --skip-columns 1 "$tables/pandas-index-column.csv" indexed.tc 2>/dev/null && "$quillet" -i indexed.tc -o indexed.res
run_data show --names "$tables/pandas-index-column.csv" --skip-columns 1 indexed.res
run_data show --names "$tables/bom-header.csv" indexed.res
check "the byte-order mark is not part of the first name" "$(tail -n +2 stdout | cut -d, -f1 | tr '\n' ' ')" "left right "
run_data show --names "$tables/pandas-index-column.csv" --skip-columns 1 indexed.res
check "show --names --skip-columns" "$(tail -n +2 stdout | cut -d, -f1 | tr '\n' ' ')" "left right "
run_data show --names "$tables/pandas-index-column.csv" indexed.res
expect_status_stderr_start "show --names counts the index column" 1 "$tables/pandas-index-column.csv: 3 names for the 2 courses of indexed.res"
for table in name-with-line-break.csv name-with-crlf-line-break.csv; do
    run_data show --names "$tables/$table" indexed.res
    check "show --names: $table" "$status $(tail -n +2 stdout | cut -d, -f1 | tr -d '\r' | tr '\n' '|')" '0 "left|name"|right|'
done
run_data show --names "$tables/shared-name.csv" --columns a indexed.res
expect_status_stderr_start "show --names refuses a shared name" 1 "$tables/shared-name.csv: --columns: 'a' names both column 1 and column 2 of the header; take them by number"
if "$python" -c 'import csv' 2>/dev/null; then
    "$data" show --names "$tables/name-with-line-break.csv" indexed.res >listing.csv 2>/dev/null
    got=$("$python" -c 'import csv, sys; print([r["course"] for r in csv.DictReader(open(sys.argv[1], newline=""))])' listing.csv)
    check "a name with a line break read back by Python's csv module" "$got" "['left\\nname', 'right']"
else
    skip "a name with a line break read back by Python's csv module" "no $python"
fi

# --- NIfTI: NaN and infinite voxels as stored, masks on the image's grid, selections checked.
if [ "$fixture" = none ]; then
    skip "the NIfTI cases" "this build has no NIfTI subcommands"
    summary "data input end-to-end"
    exit
fi
"$fixture" image image.nii.gz && "$fixture" nanimage nan.nii.gz && "$fixture" mask mask.nii.gz 4 3 2 &&
    for variant in odd shifted coarse volumes; do "$fixture" mask "$variant.nii.gz" 4 3 2 "$variant" || exit 1; done ||
    fail "fixtures" "could not make the NIfTI fixtures"
have_python=no
"$python" -c 'import json' 2>/dev/null && have_python=yes

# --- An image that cannot be read is one line with its cause; the library's own messages stay off.
"$fixture" image image.nii && head -c 100 image.nii >truncated-header.nii && "$fixture" onevolume one-volume.nii.gz &&
    mkdir folder.nii && cp "$4/fixtures/mixed-courses-m2-r0.2.res" some.res || fail "fixtures" "could not make the unreadable images"
printf 'not an image, though long enough to hold a header of 348 bytes. %.0s' $(seq 8) >text.nii
printf '\037\213\010\000not deflated at all, though it says it is' >broken-gzip.nii.gz
while IFS='|' read -r label command message; do
    # shellcheck disable=SC2086
    run_data $command
    check "$label" "$status $err" "1 $message"
    [ ! -e x.tc ] && [ ! -e x.tc.voxels.json ] && pass || fail "$label" "wrote x.tc"
done <<'CASES'
a missing image|pack-nifti nope.nii x.tc|nope.nii: No such file or directory
a folder|pack-nifti folder.nii x.tc|folder.nii: Is a directory
a truncated header|pack-nifti truncated-header.nii x.tc|truncated-header.nii: truncated header: 100 of 348 bytes
a text file|pack-nifti text.nii x.tc|text.nii: not a NIfTI image (its header size field is neither 348 nor 540)
a broken gzip stream|pack-nifti broken-gzip.nii.gz x.tc|broken-gzip.nii.gz: its compressed data cannot be read
a missing mask|pack-nifti --mask nope-mask.nii image.nii x.tc|nope-mask.nii: No such file or directory
a 4-D image of one volume|pack-nifti one-volume.nii.gz x.tc|one-volume.nii.gz: a 4-D image of one volume (4x3x2 voxels); a time course needs at least 2 volumes
unpack-nifti with a missing image|unpack-nifti some.res nope.nii maps|nope.nii: No such file or directory
CASES

# --- To standard output the voxel record goes where --voxels-out says, or is left out.
"$data" pack-nifti image.nii.gz to-file.tc 2>/dev/null
"$data" pack-nifti image.nii.gz - >stdout 2>stderr
check "pack-nifti IMAGE - writes the courses" "$? $(hex stdout)" "0 $(hex to-file.tc)"
check "pack-nifti IMAGE - says the record is left out" "$(grep -c 'warning: no voxel record written beside standard output' stderr)" "1"
[ ! -e ./-.voxels.json ] && pass || fail "pack-nifti IMAGE -" "wrote -.voxels.json"
"$data" pack-nifti --voxels-out record.json image.nii.gz - >stdout 2>stderr
check "--voxels-out FILE gets the record" "$? $(cmp -s record.json to-file.tc.voxels.json && echo same)" "0 same"
[ ! -e ./-.voxels.json ] && pass || fail "pack-nifti --voxels-out" "wrote -.voxels.json"
run_data pack-nifti --voxels-out elsewhere.json image.nii.gz to-file-2.tc
check "--voxels-out FILE instead of TIMECOURSES.voxels.json" "$status $([ -e elsewhere.json ] && [ ! -e to-file-2.tc.voxels.json ] && echo moved)" "0 moved"
run_data pack-nifti --voxels-out same.tc image.nii.gz same.tc
expect_status_stderr_start "--voxels-out naming TIMECOURSES" 2 "nQuillet-data: --voxels-out takes a FILE other than TIMECOURSES"

# --- Sidecars of a file whose name is not UTF-8 are valid JSON, the name's bytes kept.
latin=$(printf 'caf\351')
cp image.nii.gz "$latin.nii.gz" && cp mask.nii.gz "$latin-mask.nii.gz"
run_data pack-nifti --mask "$latin-mask.nii.gz" "$latin.nii.gz" latin.tc
expect_status_stderr_start "pack-nifti of a Latin-1 name" 0 ""
"$quillet" -i latin.tc -o latin.res
run_data unpack-nifti --mask "$latin-mask.nii.gz" latin.res "$latin.nii.gz" latin
expect_status_stderr_start "unpack-nifti of a Latin-1 name" 0 ""
"$data" split --parts 2 latin.tc "$latin-part" 2>/dev/null
for part in "$latin"-part-000?.tc; do "$quillet" -i "$part" -o "${part%.tc}.res"; done
run_data join --parts-file "$latin-part.parts.json" "$latin"-part-0001.res "$latin"-part-0002.res joined.res
check "join checks the parts of a Latin-1 name" "$status $(cmp -s joined.res latin.res && echo same)" "0 same"
if [ "$have_python" = yes ]; then
    got=$("$python" - latin.tc.voxels.json latin-sampen.json "$latin-part.parts.json" <<'PY' 2>&1
import json, sys, urllib.parse
voxels, sidecar, parts = (json.load(open(name, encoding='utf-8')) for name in sys.argv[1:])
raw = lambda text: urllib.parse.unquote_to_bytes(text)
print(ascii([voxels['image'], raw(voxels['image_bytes']), raw(voxels['mask_bytes']), sidecar['Sources'],
             raw(sidecar['Sources_bytes'][0]), raw(sidecar['Mask_bytes']), raw(parts['parts'][1]['file_bytes'])]))
PY
)
    check "the sidecars of a Latin-1 name read as UTF-8 JSON" "$got" \
        "['caf\\ufffd.nii.gz', b'caf\\xe9.nii.gz', b'caf\\xe9-mask.nii.gz', ['caf\\ufffd.nii.gz'], b'caf\\xe9.nii.gz', b'caf\\xe9-mask.nii.gz', b'caf\\xe9-part-0002.tc']"
else
    skip "the sidecars of a Latin-1 name read as UTF-8 JSON" "no $python"
fi

check "the NaN fixture holds an infinity as stored" "$("$fixture" dump nan.nii.gz | sed -n 12p)" "-inf"
run_data pack-nifti nan.nii.gz nan.tc
expect_status_stderr_start "NaN voxels are refused by default" 1 "nan.nii.gz: voxel 2,0,0 at volume 3 is NaN, the first of 3 missing values in 3 voxels; --missing drop leaves those voxels out, --missing keep packs the values as NaN"
[ ! -e nan.tc ] && [ ! -e nan.tc.voxels.json ] && pass || fail "refused image" "wrote nan.tc"
run_data pack-nifti --missing drop nan.nii.gz dropped.tc
expect_status_stderr_start "--missing drop leaves the voxels out" 0 "nan.nii.gz: left out 3 voxels with missing values: 2,0,0 1,1,0 0,2,0"
check "--missing drop: 13 of 16 voxels" "$(head -c 8 dropped.tc | hex)" "0d00000028000000"
"$quillet" -i dropped.tc -o dropped.res
run_data unpack-nifti --voxels dropped.tc.voxels.json dropped.res nan.nii.gz dropped
expect_status_stderr_start "unpack-nifti of dropped voxels" 0 ""
check "dropped voxels are NaN in the map" "$("$fixture" dump dropped-sampen.nii.gz | sed -n '6p;9p;12p' | tr '\n' ' ')" "nan nan nan "
check "the other voxels hold their results" "$("$fixture" dump dropped-sampen.nii.gz | sed -n 5p)" \
    "$("$data" show dropped.res 2>/dev/null | sed -n 2p | cut -d, -f4)"
run_data unpack-nifti dropped.res nan.nii.gz unchecked
expect_status_stderr_start "without --voxels, the count tells the rule" 0 "dropped.res: warning: the voxel selection is unchecked; --voxels TIMECOURSES.voxels.json checks it"
check "the unchecked maps are the same" "$("$fixture" dump unchecked-sampen.nii.gz | tail -n +4)" "$("$fixture" dump dropped-sampen.nii.gz | tail -n +4)"
run_data pack-nifti --missing keep nan.nii.gz kept.tc
expect_status_stderr_start "--missing keep warns" 0 "nan.nii.gz: warning: 3 missing values in 3 voxels packed as NaN; NaN samples are left out of the distance and bias both estimates"
# Voxel 2 is course 1 of 16; its volume 3 is NaN; voxel 8 (course 5) volume 0 was -inf.
check "--missing keep writes NaN for NaN and infinities" \
    "$(tail -c +$((8 + 64 + 4 * 40 + 12 + 1)) kept.tc | head -c 4 | hex) $(tail -c +$((8 + 64 + 5 * 160 + 1)) kept.tc | head -c 4 | hex)" \
    "0000c07f 0000c07f"
# The scale values of those two courses come from their finite samples, as for pack: not NaN.
# (An exponent of all ones, infinite or NaN: the last byte 7f or ff, the high bit of the one before set.)
case " $(scale_hex kept.tc 4) $(scale_hex kept.tc 5)" in
    *\ ????[89a-f]?7f* | *\ ????[89a-f]?ff*) fail "--missing keep: scales from the finite samples" "$(scale_hex kept.tc 4) $(scale_hex kept.tc 5)" ;;
    *) pass ;;
esac

while IFS='|' read -r label mask message; do
    run_data pack-nifti --mask "$mask" image.nii.gz refused.tc
    expect_status_stderr_start "$label" 1 "$mask: $message"
done <<'CASES'
a mask shifted by 50 mm|shifted.nii.gz|the mask's sform puts its voxels up to 50 mm from the image's: the mask must be on the image's grid
a mask of twice the voxel size|coarse.nii.gz|the mask's sform puts its voxels up to 5 mm from the image's
a 4-D mask|volumes.nii.gz|a mask of 4x3x2x5 voxels (120 in all) for an image of 4x3x2; the mask must be one volume on the image's grid
CASES

run_data pack-nifti image.nii.gz voxels.tc
"$quillet" -i voxels.tc -o voxels.res
run_data show voxels.res
check "show summarises infinite sample entropies" "$err" "voxels.res: sample entropy is not finite for 2 of 16 courses: infinite for 2 (no match of length m + 1 = 3)"

run_data pack-nifti --mask mask.nii.gz --scale one image.nii.gz masked.tc
expect_status_stderr_start "pack-nifti --scale one" 0 ""
check "--scale one" "$(tail -c +9 masked.tc | head -c 48 | hex | sed 's/0000803f//g')" ""
run_data pack-nifti --mask mask.nii.gz --scale sd1 image.nii.gz masked-sd1.tc
run_data pack-nifti --mask mask.nii.gz image.nii.gz masked.tc
check "--scale sd1 differs from sd" "$([ "$(scale_hex masked.tc 1)" != "$(scale_hex masked-sd1.tc 1)" ] && echo differs)" "differs"
[ "$have_python" = yes ] || skip "the voxel and map sidecars read back as JSON" "no $python"
[ "$have_python" = yes ] && got=$("$python" - masked.tc.voxels.json <<'PY' 2>&1
import json, sys
record = json.load(open(sys.argv[1]))
voxels = [v for v in range(24) if v % 2 == 0]
h = 0xcbf29ce484222325
for v in voxels:
    for byte in v.to_bytes(8, 'little'):
        h = ((h ^ byte) * 0x100000001b3) % 2**64
assert record['checksum'] == 'fnv1a64:%016x' % h, record['checksum']
print(record['image'], record['mask'], record['dimensions'], record['voxels'], record['missing'], record['scale'],
      record['affine'][3], record['selection'])
PY
)
[ "$have_python" = yes ] && check "the voxel sidecar" "$got" "image.nii.gz mask.nii.gz [4, 3, 2, 40] 12 refuse sd [0, 0, 0, 1] voxels where the mask is not zero"
"$quillet" -i masked.tc -o masked.res
run_data unpack-nifti --mask odd.nii.gz --voxels masked.tc.voxels.json masked.res image.nii.gz swapped
expect_status_stderr_start "a swapped mask of as many voxels is refused" 1 "masked.tc.voxels.json: records 12 voxels (fnv1a64:"
[ ! -e swapped-sampen.nii.gz ] && pass || fail "swapped mask" "wrote a map"
run_data unpack-nifti --voxels masked.tc.voxels.json masked.res image.nii.gz nomask
expect_status_stderr_start "the mask left out is refused" 1 "masked.tc.voxels.json: records 12 voxels"
run_data unpack-nifti --voxels dropped.tc.voxels.json dropped.res image.nii.gz other
expect_status_stderr_start "an image that selects other voxels is refused" 1 "dropped.tc.voxels.json: records 13 voxels (fnv1a64:"
run_data unpack-nifti --voxels masked.tc.voxels.json masked.res "$4/fixtures/functional.nii" other
expect_status_stderr_start "an image of other dimensions is refused" 1 "masked.tc.voxels.json: records an image of dimensions [4, 3, 2, 40], but"
"$quillet" -i dropped.tc -o other.res
run_data unpack-nifti --mask mask.nii.gz --voxels masked.tc.voxels.json other.res image.nii.gz other
expect_status_stderr_start "a result of another selection is refused" 1 "other.res: 13 results, but image.nii.gz with mask.nii.gz selects 12 voxels"
printf '{"voxels": 12, "checksum": ' >broken.json
run_data unpack-nifti --mask mask.nii.gz --voxels broken.json masked.res image.nii.gz broken
expect_status_stderr_start "a sidecar that is not JSON" 1 "broken.json: not JSON: line 1: the text ends where a value should be"
printf '{"voxels": 12}\n' >partial.json
run_data unpack-nifti --mask mask.nii.gz --voxels partial.json masked.res image.nii.gz partial
expect_status_stderr_start "a sidecar without the selection's record" 1 "partial.json: not a voxel sidecar of pack-nifti"
run_data unpack-nifti --mask mask.nii.gz masked.res image.nii.gz unchecked
expect_status_stderr_start "without --voxels one line warns" 0 "masked.res: warning: the voxel selection is unchecked; --voxels TIMECOURSES.voxels.json checks it"
check "one line" "$(wc -l <stderr)" "1"

run_data unpack-nifti --mask mask.nii.gz --voxels masked.tc.voxels.json masked.res image.nii.gz maps.nii.gz
expect_status_stderr_start "a PREFIX ending in .nii.gz is the stem" 0 ""
check "map names" "$(ls maps* | tr '\n' ' ')" "maps-apen.json maps-apen.nii.gz maps-sampen.json maps-sampen.nii.gz "
run_data unpack-nifti --mask mask.nii.gz --voxels masked.tc.voxels.json masked.res image.nii.gz plain.nii
check "a PREFIX ending in .nii writes .nii maps" "$(ls plain-* | tr '\n' ' ')" "plain-apen.json plain-apen.nii plain-sampen.json plain-sampen.nii "
low_high=$("$data" show masked.res 2>/dev/null | tail -n +2 | cut -d, -f4 | grep -v -e nan -e inf | sort -g | sed -n '1p;$p' | tr '\n' ' ')
check "maps record the estimate, m and r, and the finite range" "$("$fixture" header maps-sampen.nii.gz | tr '\n' ' ')" \
    "descrip sample entropy, m=2, r=0.2 cal $low_high"
check "the approximate entropy map's description" "$("$fixture" header maps-apen.nii.gz | head -n 1)" "descrip approximate entropy, m=2, r=0.2"
[ "$have_python" = yes ] && got=$("$python" - maps-sampen.json maps-apen.json <<'PY' 2>&1
import json, sys
for name in sys.argv[1:]:
    d = json.load(open(name))
    print(d['Estimate'], d['EmbeddingDimension'], d['ToleranceFactor'], d['ScaleRule'], d['Sources'],
          d['GeneratedBy'][0]['Name'], d['GeneratedBy'][0]['Version'])
PY
)
[ "$have_python" = yes ] && check "map sidecars" "$got" "sample entropy 2 0.2 sd ['image.nii.gz'] nQuillet 0.1
approximate entropy 2 0.2 sd ['image.nii.gz'] nQuillet 0.1"

summary "data input end-to-end"
