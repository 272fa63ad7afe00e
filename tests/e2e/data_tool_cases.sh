#!/usr/bin/env bash
# End-to-end cases of nQuillet-data on real files with the real binaries.
# Usage: data_tool_cases.sh NQUILLET_DATA NQUILLET NIFTI_FIXTURE TESTS_FOLDER
set -u
data=$1
quillet=$2
fixture=$3
fixtures=$4/fixtures
. "$(dirname "$0")/harness.sh"
cd "$scratch" || exit 1

# --- pack: exact samples, both layouts, every scale choice.
cat >table.csv <<'CSV'
# two courses of four samples, with a header row of names
left, right
0.1, nan
1e-40, -inf
3.4028235e38, -0
2, 1
CSV
run_data pack --scale one --missing keep table.csv packed.tc
expect_status_stderr_start "pack" 0 ""
# s = 2, t = 4, scales 1 1, then the left course, then the right one (-inf kept as NaN).
check "pack writes exact samples" "$(hex packed.tc)" \
    "0200000004000000""0000803f0000803f""cdcccc3dc2160100ffff7f7f00000040""0000c07f0000c07f000000800000803f"

printf '0.1 1e-40 3.4028235e38 2\nnan -inf -0 1\n' >rows.txt
run_data pack --rows --scale one --missing keep rows.txt rows.tc
expect_status_stderr_start "pack --rows" 0 ""
check "--rows reads a course per row" "$(hex rows.tc)" "$(hex packed.tc)"

printf 'a\tb\n1\t2\n3\t5\n' >tabs.tsv
run_data pack tabs.tsv sd.tc
check "--scale sd is the population standard deviation" "$(head -c 16 sd.tc | tail -c 8 | hex)" "0000803f0000c03f"
run_data pack --scale sd1 tabs.tsv sd1.tc
check "--scale sd1 is the sample standard deviation" "$(head -c 16 sd1.tc | tail -c 8 | hex)" "f304b53fb6c30740"
printf '# scale values\n0.5\n4\n' >scales.txt
run_data pack --scale-file scales.txt tabs.tsv given.tc
check "--scale-file gives the values" "$(head -c 16 given.tc | tail -c 8 | hex)" "0000003f00008040"
# A course longer than the pieces pack gathers (65536 samples): its scale value sums every piece,
# in order, as one pass over the whole course would (the value computed apart, in double).
awk 'BEGIN { print "v"; for (i = 0; i < 70001; i++) print (i % 1000) / 8 }' >long.csv
run_data pack long.csv long.tc
check "a course of more than one piece: counts and scale" "$status $(head -c 12 long.tc | hex)" "0 0100000071110100ed561042"
check "a course of more than one piece: its last samples" "$(tail -c 8 long.tc | hex)" "00c0f94200000000"

# --- pack: bad tables name the file, line and column; usage errors give status 2.
while IFS='|' read -r name content problem; do
    printf "$content" >bad.csv
    run_data pack bad.csv bad.tc
    expect_status_stderr_start "$name" 1 "bad.csv:$problem"
    [ ! -e bad.tc ] && pass || fail "$name" "left bad.tc"
done <<'CASES'
empty cell|1,2\n3,\n4,5\n|2:2: empty cell
unparsable cell|1,2\n3,x4\n|2:2: 'x4' is not a number
a row longer than the first|1,2\n3,4,5\n|2:3: row has 3 cells, the first row 2 cells
no numbers|# nothing\nname\n|2:1: no rows of numbers
CASES
printf '1\n2\n3\n' >three.txt
run_data pack --missing keep --scale-file three.txt table.csv mismatch.tc
expect_status_stderr_start "scale values for another number of courses" 1 "three.txt: 3 scale values for 2 courses"
for usage in "pack" "pack only.csv" "pack --scale median table.csv x.tc" "pack --bogus table.csv x.tc" "frobnicate" ""; do
    # shellcheck disable=SC2086
    run_data $usage
    expect_status_stderr_start "usage: '$usage'" 2 "nQuillet-data: "
done
run_data --help
check "--help" "$status $(head -c 20 stdout)" "0 usage: nQuillet-data"

# --- show and info.
run_data show "$fixtures/worked-roundings-r0.5.res"
check "show" "$out" "course,m,r,sample_entropy,approximate_entropy
0,2,0.5,0,3.8093084e-09"
measure -i packed.tc -o packed.res -r 0.5
run_data show --names table.csv packed.res
check "show --names with NaN and inf spelled out" "$(tail -n 2 stdout | cut -d, -f1,4)" "left,nan
right,inf"
printf '"a, b",c\n1,2\n3,4\n5,6\n' >quoted.csv
run_data pack quoted.csv quoted.tc
expect_status_stderr_start "pack a table with quoted names" 0 ""
measure -i quoted.tc -o quoted.res
run_data show --names quoted.csv quoted.res
check "names with commas are quoted" "$(tail -n 2 stdout | cut -c1-6)" '"a, b"
c,2,0.'
run_data show --names tabs.tsv "$fixtures/worked-roundings-r0.5.res"
expect_status_stderr_start "names for another number of courses" 1 "tabs.tsv: 2 names for the 1 course of"
head -c 16 "$fixtures/worked-roundings-r0.5.res" >short.res
run_data show short.res
expect_status_stderr_start "short result file" 1 "short.res: file holds 16 bytes but a result file of 1 course holds 20"

run_data info "$fixtures/trailing-bytes.tc"
expect_status_stderr_start "info" 0 ""
check "info counts and sizes" "$(head -n 2 stdout | tail -n 1)" "size: 54 bytes, 32 as the header calls for, 22 trailing bytes ignored"
run_data info "$fixtures/short-samples.bin"
expect_status_stderr_start "info of a short file" 1 "$fixtures/short-samples.bin: file holds 30 bytes but its header calls for 40"

# --- split and join: parts of whole courses, joined to the bytes of one run.
# refused NAME STATUS STDERR_PREFIX [FILE...]: the last run failed with one line on standard
# error, and wrote none of the files.
refused() {
    local name=$1 want_status=$2 want_err=$3
    shift 3
    expect_status_stderr_start "$name" "$want_status" "$want_err"
    [ "$(wc -l <stderr)" = 1 ] || [ "$want_status" = 2 ] || fail "$name" "more than one error line: $err"
    for file in "$@"; do [ ! -e "$file" ] || fail "$name" "wrote $file"; done
}
# bytes FILE OFFSET COUNT: COUNT bytes of FILE from OFFSET, as hex.
bytes() { tail -c +$(($2 + 1)) "$1" | head -c "$3" | hex; }

# Ten courses of five samples: course k holds k, k + 0.25, ... so every part shows where it came from.
awk 'BEGIN { for (i = 0; i < 5; ++i) { line = ""; for (k = 0; k < 10; ++k) line = line (k ? "," : "") (k + i / 4); print line } }' >ten.csv
"$data" pack ten.csv ten.tc
measure -i ten.tc -o ten.res
mkdir parts
run_data split --parts 3 ten.tc parts/ten
expect_status_stderr_start "split --parts" 0 ""
check "parts are numbered with four digits" "$(cd parts && echo *)" "ten-0001.tc ten-0002.tc ten-0003.tc ten.parts.json"
check "the parts list" "$(cat parts/ten.parts.json)" '{
  "source": "ten.tc",
  "courses": 10,
  "samples_per_course": 5,
  "parts": [
    {"file": "ten-0001.tc", "courses": 4},
    {"file": "ten-0002.tc", "courses": 3},
    {"file": "ten-0003.tc", "courses": 3}
  ]
}'
# Part 2 is courses 4, 5 and 6: their scale values and samples, byte for byte.
check "a part holds whole courses in order" "$(hex parts/ten-0002.tc)" \
    "0300000005000000$(bytes ten.tc $((8 + 4 * 4)) 12)$(bytes ten.tc $((8 + 40 + 4 * 5 * 4)) 60)"
for part in parts/ten-000?.tc; do measure -i "$part" -o "${part%.tc}.res"; done
run_data join --parts-file parts/ten.parts.json parts/ten-0001.res parts/ten-0002.res parts/ten-0003.res joined.res
expect_status_stderr_start "join" 0 ""
cmp -s joined.res ten.res && pass || fail "join" "the joined file differs from one run over the whole file"

run_data split --courses 4 ten.tc by4
expect_status_stderr_start "split --courses" 0 ""
check "parts of 4 courses, the last shorter" "$(for f in by4-*.tc; do head -c 4 "$f" | hex; done)" "040000000400000002000000"
for part in by4-000?.tc; do measure -i "$part" -o "${part%.tc}.res"; done
run_data join --parts-file by4.parts.json by4-0001.res by4-0002.res by4-0003.res by4.res
cmp -s by4.res ten.res && pass || fail "join --courses parts" "the joined file differs from one run"

printf '\0\0\0\0\5\0\0\0' >none.tc
run_data split --parts 1 none.tc none
check "a file without courses gives one empty part" "$status $(hex none-0001.tc)" "0 0000000005000000"
measure -i none-0001.tc -o none-0001.res
measure -i none.tc -o none.res
run_data join --parts-file none.parts.json none-0001.res none-joined.res
cmp -s none-joined.res none.res && pass || fail "join of an empty part" "differs from one run"

run_data split --parts 11 ten.tc over
refused "more parts than courses" 1 "ten.tc: 10 time courses make at most 10 parts, not 11" over-0001.tc over.parts.json
run_data split --parts 2 missing.tc lost
refused "split of a missing file" 1 "missing.tc: No such file or directory" lost-0001.tc lost.parts.json
cp ten.tc self-0001.tc
run_data split --parts 1 self-0001.tc self
refused "a part over its own input" 1 "self-0001.tc: would replace the input self-0001.tc" self.parts.json
for usage in "split ten.tc p" "split --parts 2 --courses 2 ten.tc p" "split --parts 0 ten.tc p" \
    "split --parts x ten.tc p" "split --parts 2 ten.tc" "split --parts 2 ten.tc p q" "split --parts" \
    "split --bogus 2 ten.tc p" "join joined.res" "join --parts-file" "join --bogus a.res b.res"; do
    # shellcheck disable=SC2086
    run_data $usage
    refused "usage: '$usage'" 2 "nQuillet-data: " p-0001.tc
    # The subcommand's own synopsis, and no other.
    case "$err" in *"usage: nQuillet-data ${usage%% *} "*) pass ;; *) fail "usage: '$usage'" "no synopsis" ;; esac
    case "$err" in *"nQuillet-data coarse-grain"*) fail "usage: '$usage'" "every synopsis" ;; *) pass ;; esac
done

# join refuses what would not be the bytes of one run.
cd parts || exit 1
"$quillet" -i ten-0002.tc -o m3-0002.res -d 3 && "$quillet" -i ten-0002.tc -o r3-0002.res -r 0.3
ln -s ten-0001.res link.res
mkdir other && cp ten-0001.res other/ten-0002.res
while IFS='|' read -r name arguments problem; do
    # shellcheck disable=SC2086
    run_data join $arguments out.res
    refused "join: $name" 1 "$problem" out.res
done <<'CASES'
another m|ten-0001.res m3-0002.res|m3-0002.res: m = 3, but ten-0001.res has m = 2
another r|ten-0001.res r3-0002.res|r3-0002.res: r = 0.3, but ten-0001.res has r = 0.2
a part given twice|ten-0001.res ten-0002.res ten-0001.res|ten-0001.res: given twice (also as ten-0001.res)
a part given twice through a link|ten-0001.res link.res|link.res: given twice (also as ten-0001.res)
a missing part|--parts-file ten.parts.json ten-0001.res ten-0003.res|ten.parts.json: lists 3 parts, but results are given for 2
parts out of order|--parts-file ten.parts.json ten-0001.res ten-0003.res ten-0002.res|ten-0003.res: given as part 2 (ten-0002.tc) of ten.parts.json, but not named for it
another part's results|--parts-file ten.parts.json ten-0001.res other/ten-0002.res ten-0003.res|other/ten-0002.res: holds 4 courses, but part 2 (ten-0002.tc) of ten.parts.json holds 3
a missing parts list|--parts-file gone.parts.json ten-0001.res|gone.parts.json: No such file or directory
a results file that is not one|ten-0001.res ten.parts.json|ten.parts.json: file holds
CASES
printf '{"parts": [{"file": "ten-0001.tc"}]}' >uncounted.parts.json
run_data join --parts-file uncounted.parts.json ten-0001.res out.res
refused "join: a part without its count" 1 'uncounted.parts.json: part 1 lacks a "file" name or a "courses" count' out.res
printf '{"parts": [' >bad.parts.json
run_data join --parts-file bad.parts.json ten-0001.res out.res
refused "join: a broken parts list" 1 "bad.parts.json: not JSON: line 1: " out.res
run_data join ten-0001.res ten-0002.res ten-0001.res
refused "join: the output is one of the parts" 1 "ten-0001.res: would replace the input ten-0001.res"
check "a refused join leaves its parts as they were" "$(hex ten-0001.res | head -c 8)" "04000000"
cd .. || exit 1

# --- coarse-grain: means of whole windows, in double, rounded once; NaN makes its window NaN.
printf '1,0.1\n2,0.2\n3,0.3\n4,nan\n5,5\n6,6\n7,7\n' >seven.csv
"$data" pack --scale one --missing keep seven.csv seven.tc
run_data coarse-grain --scales 1-3 seven.tc cg
expect_status_stderr_start "coarse-grain" 0 ""
check "one file per scale, two digits" "$(echo cg-*)" "cg-s01.tc cg-s02.tc cg-s03.tc"
cmp -s cg-s01.tc seven.tc && pass || fail "scale 1" "differs from its input"
# Scale 2: 1.5 3.5 5.5 and (0.1 + 0.2) / 2, NaN, 5.5; the seventh sample is dropped.
check "scale 2" "$(hex cg-s02.tc | sed 's/0000c07f\|0000c0ff/NaN/')" \
    "0200000003000000""0000803f0000803f""0000c03f000060400000b040""9a99193eNaN0000b040"
check "scale 3" "$(hex cg-s03.tc | sed 's/0000c07f\|0000c0ff/NaN/')" \
    "0200000002000000""0000803f0000803f""000000400000a040""cdcc4c3eNaN"
run_data coarse-grain --rescale --scales 2 seven.tc rescaled
check "--rescale: the standard deviation at the scale" "$(bytes rescaled-s02.tc 8 8 | sed 's/0000c07f\|0000c0ff/NaN/')" "ec05d13fNaN"
seq 100 >hundred.txt
"$data" pack hundred.txt hundred.tc
run_data coarse-grain --scales 1,100 hundred.tc h
check "three digits when a scale needs them" "$status $(echo h-*)" "0 h-s001.tc h-s100.tc"
check "scale 100 of 100 samples: their mean, the scale value kept" "$(hex h-s100.tc)" "0100000001000000$(bytes hundred.tc 8 4)00004a42"
run_data coarse-grain --scales 2,8 seven.tc long
refused "a scale longer than the courses" 1 "seven.tc: time courses of 7 samples are shorter than scale 8" long-s02.tc long-s08.tc
run_data coarse-grain --scales 2 missing.tc lost
refused "coarse-grain of a missing file" 1 "missing.tc: No such file or directory" lost-s02.tc
for usage in "coarse-grain seven.tc p" "coarse-grain --scales 0 seven.tc p" "coarse-grain --scales 3-1 seven.tc p" \
    "coarse-grain --scales 1,1 seven.tc p" "coarse-grain --scales 1,,2 seven.tc p" "coarse-grain --scales 2 seven.tc" \
    "coarse-grain --scales" "coarse-grain --scales 2 --bogus seven.tc p"; do
    # shellcheck disable=SC2086
    run_data $usage
    refused "usage: '$usage'" 2 "nQuillet-data: " p-s02.tc p-s01.tc
done

# --- show --multiscale: a column per scale in ascending order, and their sum.
# result NAME S M R_HEX SAMPEN_HEX...: a result file whose approximate entropies are all 0.
result() {
    local name=$1 s=$2 m=$3 r=$4 zeros=""
    shift 4
    for _ in $(seq "$s"); do zeros+="00000000"; done
    printf '%s' "$(printf '%02x000000%02x000000%s' "$s" "$m" "$r")$(printf '%s' "$@")$zeros" | sed 's/../\\x&/g' | xargs -0 printf >"$name"
}
result ms-s01.res 2 2 cdcc4c3e 0000803f 0000003f
result ms-s02.res 2 2 cdcc4c3e 0000807f 0000803e
result ms-s04.res 2 2 cdcc4c3e 0000c0ff 00000040
run_data show --multiscale ms-s04.res ms-s01.res ms-s02.res
expect_status_stderr_start "show --multiscale" 0 ""
check "columns by scale and the complexity index" "$out" "course,sampen_s1,sampen_s2,sampen_s4,complexity_index
0,1,inf,nan,nan
1,0.5,0.25,2,2.75"
cp ms-s01.res a.res && cp ms-s02.res b.res && cp ms-s04.res c.res
run_data show --names table.csv --scales 4,1,2 --multiscale c.res a.res b.res
check "--scales in the order of the files, --names" "$status $out" "0 course,sampen_s1,sampen_s2,sampen_s4,complexity_index
left,1,inf,nan,nan
right,0.5,0.25,2,2.75"
result one-s08.res 1 2 cdcc4c3e 0000803f
result m3-s08.res 2 3 cdcc4c3e 0000803f 0000803f
result r3-s08.res 2 2 9a99993e 0000803f 0000803f
cp ms-s01.res again-s01.res
ln -s ms-s01.res link-s09.res
while IFS='|' read -r name arguments problem; do
    # shellcheck disable=SC2086
    run_data show --multiscale $arguments
    refused "show --multiscale: $name" 1 "$problem"
done <<'CASES'
another number of courses|ms-s01.res one-s08.res|one-s08.res: holds 1 course, but ms-s01.res holds 2
another m|ms-s01.res m3-s08.res|m3-s08.res: m = 3, but ms-s01.res has m = 2
another r|ms-s01.res r3-s08.res|r3-s08.res: r = 0.3, but ms-s01.res has r = 0.2
a name without a scale|ms-s01.res a.res|a.res: the name shows no scale (as in courses-s04.res); give --scales LIST
a scale twice|ms-s01.res again-s01.res|again-s01.res: scale 1 again (also ms-s01.res)
a file twice|ms-s01.res link-s09.res|link-s09.res: given twice (also as ms-s01.res)
names for another number of courses|--names seven.csv ms-s01.res|seven.csv: 0 names for the 2 courses of ms-s01.res
CASES
for usage in "show --multiscale" "show --multiscale --scales 1,2 a.res" "show --multiscale --scales 0 a.res" \
    "show --multiscale --bogus a.res" "show --multiscale --names"; do
    # shellcheck disable=SC2086
    run_data $usage
    refused "usage: '$usage'" 2 "nQuillet-data: "
done

# The whole road on the example courses: scale 1 is the plain run.
run_data coarse-grain --scales 1,2,4 "$4/../examples/regularity.tc" reg
for file in reg-s0?.tc; do measure -i "$file" -o "${file%.tc}.res"; done
measure -i "$4/../examples/regularity.tc" -o regularity.res
run_data show --multiscale reg-s01.res reg-s02.res reg-s04.res
check "a row per course" "$(echo "$out" | wc -l) $(echo "$out" | head -n 1)" "5 course,sampen_s1,sampen_s2,sampen_s4,complexity_index"
ms=$out
run_data show --multiscale --scales 1 regularity.res
check "scale 1 is the run over the courses themselves" "$(echo "$ms" | cut -d, -f1,2)" "$(echo "$out" | cut -d, -f1,2)"

# --- NIfTI: voxels in order, results back at their voxels, geometry kept.
if [ "$fixture" = none ]; then
    # Built without the NIfTI library: its subcommands, given well-formed arguments, say what is
    # missing (a usage error is one in every build).
    for command in "pack-nifti image.nii.gz" "unpack-nifti regularity.res image.nii.gz"; do
        # shellcheck disable=SC2086
        run_data $command out
        command=${command%% *}
        expect_status_stderr_start "$command without the NIfTI library" 1 \
            "nQuillet-data: $command needs the NIfTI library, which this build was made without (Debian and Ubuntu package libnifti2-dev"
    done
    skip "NIfTI images" "nQuillet-data was built without the NIfTI library"
    summary "data tool end-to-end"
    exit
fi
"$fixture" image image.nii.gz && "$fixture" image3d flat.nii.gz && "$fixture" mask mask.nii.gz 4 3 2 &&
    "$fixture" mask small-mask.nii.gz 4 3 1 || { fail "fixtures" "could not make the NIfTI fixtures"; }
run_data pack-nifti image.nii.gz voxels.tc
expect_status_stderr_start "pack-nifti" 0 ""
# Without a mask the 16 voxels whose course is not constant (v % 3 != 0), in voxel order.
check "pack-nifti selects the non-constant voxels" "$(head -c 8 voxels.tc | hex)" "1000000028000000"
# Voxel 1 alternates raw 0 and 5: scaled by 0.5 and offset by 10, 10 and 12.5.
check "pack-nifti applies the scaling" "$(tail -c +$((8 + 4 * 16 + 1)) voxels.tc | head -c 8 | hex)" "0000204100004841"
measure -i voxels.tc -o voxels.res
run_data unpack-nifti voxels.res image.nii.gz maps
expect_status_stderr_start "unpack-nifti" 0 ""
"$fixture" dump maps-sampen.nii.gz >sampen.txt && "$fixture" dump maps-apen.nii.gz >apen.txt
"$fixture" dump image.nii.gz >image.txt
check "maps keep the grid and both transforms" "$(sed -n 1,3p sampen.txt | sed 's/^grid \(.*\) 3$/grid \1 4/')" "$(sed -n 1,3p image.txt)"
# Each selected voxel holds its course's result; the others hold NaN.
"$data" show voxels.res | tail -n +2 | cut -d, -f4 >want.txt
tail -n +4 sampen.txt | awk 'NR % 3 != 1' >got.txt
check "sample entropies back at their voxels" "$(cat got.txt)" "$(cat want.txt)"
check "NaN outside the selection" "$(tail -n +4 sampen.txt | awk 'NR % 3 == 1' | sort -u)" "nan"
"$data" show voxels.res | tail -n +2 | cut -d, -f5 >want.txt
check "approximate entropies back at their voxels" "$(tail -n +4 apen.txt | awk 'NR % 3 != 1')" "$(cat want.txt)"

run_data pack-nifti --mask mask.nii.gz image.nii.gz masked.tc
expect_status_stderr_start "pack-nifti --mask" 0 ""
check "the mask selects its voxels, constant ones too" "$(head -c 4 masked.tc | hex)" "0c000000"
measure -i masked.tc -o masked.res
run_data unpack-nifti --mask mask.nii.gz masked.res image.nii.gz masked
expect_status_stderr_start "unpack-nifti --mask" 0 ""
check "masked map: NaN outside the mask" "$("$fixture" dump masked-sampen.nii.gz | tail -n +4 | awk 'NR % 2 == 0' | sort -u)" "nan"

run_data pack-nifti flat.nii.gz flat.tc
expect_status_stderr_start "a 3D image is refused" 1 "flat.nii.gz: a 3-D image of 4x3x2 voxels; a 4D image (x, y, z, time) is needed"
run_data pack-nifti --mask small-mask.nii.gz image.nii.gz small.tc
expect_status_stderr_start "a mask of another shape is refused" 1 "small-mask.nii.gz: a mask of 4x3x1 voxels (12 in all) for an image of 4x3x2"
run_data unpack-nifti masked.res image.nii.gz wrong
expect_status_stderr_start "results of another selection are refused" 1 "masked.res: 12 results, but image.nii.gz selects 16 voxels"
[ ! -e wrong-sampen.nii.gz ] && pass || fail "refused unpack" "wrote a map"
run_data pack-nifti missing.nii.gz x.tc
expect_status_stderr_start "a missing image" 1 ""
[ ! -e x.tc ] && pass || fail "missing image" "wrote x.tc"

# A real fMRI image: 17 x 21 x 3 voxels, 20 volumes.
run_data pack-nifti "$fixtures/functional.nii" functional.tc
expect_status_stderr_start "real image" 0 ""
measure -i functional.tc -o functional.res
run_data unpack-nifti functional.res "$fixtures/functional.nii" functional
expect_status_stderr_start "real image back to maps" 0 ""
check "real image maps" "$("$fixture" dump functional-apen.nii.gz | head -n 1)" "grid 17 21 3 3"

summary "data tool end-to-end"
