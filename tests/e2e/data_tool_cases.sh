#!/usr/bin/env bash
# End-to-end cases of nQuillet-data on real files with the real binaries.
# Usage: data_tool_cases.sh NQUILLET_DATA NQUILLET NIFTI_FIXTURE TESTS_FOLDER
set -u
data=$1
quillet=$2
fixture=$3
fixtures=$4/fixtures
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); printf 'FAIL %s: %s\n' "$1" "$2"; }

# run ARGS...: runs nQuillet-data; sets $status, $out, $err.
run() {
    timeout 20 "$data" "$@" >stdout 2>stderr
    status=$?
    out=$(cat stdout)
    err=$(cat stderr)
}
# expect NAME STATUS STDERR_PREFIX: the last run's status, and the start of its standard error.
expect() {
    if [ "$status" != "$2" ]; then fail "$1" "status $status, expected $2; stderr: $err"; return; fi
    case "$err" in "$3"*) pass ;; *) fail "$1" "standard error: $err" ;; esac
}
# measure ARGS...: runs nQuillet, which must succeed.
measure() {
    timeout 20 "$quillet" "$@" >quillet.out 2>&1
    local status=$?
    if [ "$status" = 0 ]; then pass; else fail "nQuillet $*" "status $status: $(cat quillet.out)"; fi
}
hex() { od -An -v -tx1 "$@" | tr -d ' \n'; }
check() { if [ "$2" = "$3" ]; then pass; else fail "$1" "got $2, expected $3"; fi; }

# --- pack: exact samples, both layouts, every scale choice.
cat >table.csv <<'CSV'
# two courses of four samples, with a header row of names
left, right
0.1, nan
1e-40, -inf
3.4028235e38, -0
2, 1
CSV
run pack --scale one table.csv packed.tc
expect "pack" 0 ""
# s = 2, t = 4, scales 1 1, then the left course, then the right one.
check "pack writes exact samples" "$(hex packed.tc)" \
    "0200000004000000""0000803f0000803f""cdcccc3dc2160100ffff7f7f00000040""0000c07f000080ff000000800000803f"

printf '0.1 1e-40 3.4028235e38 2\nnan -inf -0 1\n' >rows.txt
run pack --rows --scale one rows.txt rows.tc
expect "pack --rows" 0 ""
check "--rows reads a course per row" "$(hex rows.tc)" "$(hex packed.tc)"

printf 'a\tb\n1\t2\n3\t5\n' >tabs.tsv
run pack tabs.tsv sd.tc
check "--scale sd is the population standard deviation" "$(head -c 16 sd.tc | tail -c 8 | hex)" "0000803f0000c03f"
run pack --scale sd1 tabs.tsv sd1.tc
check "--scale sd1 is the sample standard deviation" "$(head -c 16 sd1.tc | tail -c 8 | hex)" "f304b53fb6c30740"
printf '# scale values\n0.5\n4\n' >scales.txt
run pack --scale-file scales.txt tabs.tsv given.tc
check "--scale-file gives the values" "$(head -c 16 given.tc | tail -c 8 | hex)" "0000003f00008040"

# --- pack: bad tables name the file, line and column; usage errors give status 2.
while IFS='|' read -r name content problem; do
    printf "$content" >bad.csv
    run pack bad.csv bad.tc
    expect "$name" 1 "bad.csv:$problem"
    [ ! -e bad.tc ] && pass || fail "$name" "left bad.tc"
done <<'CASES'
empty cell|1,2\n3,\n|2:2: empty cell
unparsable cell|1,2\n3,x4\n|2:2: 'x4' is not a number
courses of unequal length|1,2\n3,4,5\n|2:3: row has 3 cells, the first row 2
no numbers|# nothing\nname\n|2:1: no rows of numbers
CASES
printf '1\n2\n3\n' >three.txt
run pack --scale-file three.txt table.csv mismatch.tc
expect "scale values for another number of courses" 1 "three.txt: 3 scale values for 2 courses"
for usage in "pack" "pack only.csv" "pack --scale median table.csv x.tc" "pack --bogus table.csv x.tc" "frobnicate" ""; do
    # shellcheck disable=SC2086
    run $usage
    expect "usage: '$usage'" 2 "nQuillet-data: "
done
run --help
check "--help" "$status $(head -c 20 stdout)" "0 usage: nQuillet-data"

# --- show and info.
run show "$fixtures/worked-roundings-r0.5.res"
check "show" "$out" "# s=1 m=2 r=0.5
course,sample_entropy,approximate_entropy
0,0,3.8093084e-09"
measure -i packed.tc -o packed.res -r 0.5
run show --names table.csv packed.res
check "show --names with NaN spelled out" "$(tail -n 2 stdout | cut -d, -f1,2)" "left,nan
right,nan"
printf '"a, b",c\n1,2\n3,4\n5,6\n' >quoted.csv
run pack quoted.csv quoted.tc
expect "pack a table with quoted names" 0 ""
measure -i quoted.tc -o quoted.res
run show --names quoted.csv quoted.res
check "names with commas are quoted" "$(tail -n 2 stdout | cut -c1-6)" '"a, b"
c,nan,'
run show --names tabs.tsv "$fixtures/worked-roundings-r0.5.res"
expect "names for another number of courses" 1 "tabs.tsv: 2 names for the 1 courses"
head -c 16 "$fixtures/worked-roundings-r0.5.res" >short.res
run show short.res
expect "short result file" 1 "short.res: file holds 16 bytes but a result file of 1 course holds 20"

run info "$fixtures/trailing-bytes.tc"
expect "info" 0 ""
check "info counts and sizes" "$(head -n 2 stdout | tail -n 1)" "size: 54 bytes, 32 as the header calls for, 22 trailing bytes ignored"
run info "$fixtures/short-samples.bin"
expect "info of a short file" 1 "$fixtures/short-samples.bin: file holds 30 bytes but its header calls for 40"

# --- NIfTI: voxels in order, results back at their voxels, geometry kept.
if [ "$fixture" = none ]; then
    # Built without the NIfTI library: its subcommands say what is missing.
    for command in pack-nifti unpack-nifti; do
        run "$command" image.nii.gz out
        expect "$command without the NIfTI library" 1 \
            "nQuillet-data: $command needs the NIfTI library, which this build was made without (Debian and Ubuntu package libnifti2-dev"
    done
    echo "SKIP NIfTI images: nQuillet-data was built without the NIfTI library"
    echo "data tool end-to-end: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
fi
"$fixture" image image.nii.gz && "$fixture" image3d flat.nii.gz && "$fixture" mask mask.nii.gz 4 3 2 &&
    "$fixture" mask small-mask.nii.gz 4 3 1 || { fail "fixtures" "could not make the NIfTI fixtures"; }
run pack-nifti image.nii.gz voxels.tc
expect "pack-nifti" 0 ""
# Without a mask the 16 voxels whose course is not constant (v % 3 != 0), in voxel order.
check "pack-nifti selects the non-constant voxels" "$(head -c 8 voxels.tc | hex)" "1000000028000000"
# Voxel 1 alternates raw 0 and 5: scaled by 0.5 and offset by 10, 10 and 12.5.
check "pack-nifti applies the scaling" "$(tail -c +$((8 + 4 * 16 + 1)) voxels.tc | head -c 8 | hex)" "0000204100004841"
measure -i voxels.tc -o voxels.res
run unpack-nifti voxels.res image.nii.gz maps
expect "unpack-nifti" 0 ""
"$fixture" dump maps-sampen.nii.gz >sampen.txt && "$fixture" dump maps-apen.nii.gz >apen.txt
"$fixture" dump image.nii.gz >image.txt
check "maps keep the grid and both transforms" "$(sed -n 1,3p sampen.txt | sed 's/^grid \(.*\) 3$/grid \1 4/')" "$(sed -n 1,3p image.txt)"
# Each selected voxel holds its course's result; the others hold NaN.
"$data" show voxels.res | tail -n +3 | cut -d, -f2 >want.txt
tail -n +4 sampen.txt | awk 'NR % 3 != 1' >got.txt
check "sample entropies back at their voxels" "$(cat got.txt)" "$(cat want.txt)"
check "NaN outside the selection" "$(tail -n +4 sampen.txt | awk 'NR % 3 == 1' | sort -u)" "nan"
"$data" show voxels.res | tail -n +3 | cut -d, -f3 >want.txt
check "approximate entropies back at their voxels" "$(tail -n +4 apen.txt | awk 'NR % 3 != 1')" "$(cat want.txt)"

run pack-nifti --mask mask.nii.gz image.nii.gz masked.tc
expect "pack-nifti --mask" 0 ""
check "the mask selects its voxels, constant ones too" "$(head -c 4 masked.tc | hex)" "0c000000"
measure -i masked.tc -o masked.res
run unpack-nifti --mask mask.nii.gz masked.res image.nii.gz masked
expect "unpack-nifti --mask" 0 ""
check "masked map: NaN outside the mask" "$("$fixture" dump masked-sampen.nii.gz | tail -n +4 | awk 'NR % 2 == 0' | sort -u)" "nan"

run pack-nifti flat.nii.gz flat.tc
expect "a 3D image is refused" 1 "flat.nii.gz: a 3-D image of 4x3x2 voxels; a 4D image (x, y, z, time) is needed"
run pack-nifti --mask small-mask.nii.gz image.nii.gz small.tc
expect "a mask of another shape is refused" 1 "small-mask.nii.gz: a mask of 4x3x1 voxels (12 in all) for an image of 4x3x2"
run unpack-nifti masked.res image.nii.gz wrong
expect "results of another selection are refused" 1 "masked.res: 12 results, but image.nii.gz selects 16 voxels"
[ ! -e wrong-sampen.nii.gz ] && pass || fail "refused unpack" "wrote a map"
run pack-nifti missing.nii.gz x.tc
expect "a missing image" 1 ""
[ ! -e x.tc ] && pass || fail "missing image" "wrote x.tc"

# A real fMRI image: 17 x 21 x 3 voxels, 20 volumes.
run pack-nifti "$fixtures/functional.nii" functional.tc
expect "real image" 0 ""
measure -i functional.tc -o functional.res
run unpack-nifti functional.res "$fixtures/functional.nii" functional
expect "real image back to maps" 0 ""
check "real image maps" "$("$fixture" dump functional-apen.nii.gz | head -n 1)" "grid 17 21 3 3"

echo "data tool end-to-end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
