#!/usr/bin/env bash
# End-to-end cases of what both tools do with the files they write: names resolved as the shell's
# `>` resolves them, standard streams, replacement whole or not at all, permissions, in-place
# writes, signals, output onto an input, both maps or neither, checked standard output.
# Usage: output_cases.sh NQUILLET TESTS_FOLDER [NQUILLET_DATA]. Prints one line a failure, a SKIP
# line for each case the system does not allow, and a summary.
set -u
Q=$(readlink -f "$1")
fixtures=$(readlink -f "$2")/fixtures
D=${3:+$(readlink -f "$3")}
. "$(dirname "$0")/harness.sh"
# A normal user must reach the work folders when the tests drop root.
chmod 755 "$scratch"
at_exit 'umount "$scratch/small" 2>/dev/null'
same_bytes() { if cmp -s "$2" "$3"; then pass; else fail "$1" "$2 differs from $3"; fi; }

# Every case runs in a fresh work folder with a time-course file in.tc.
fresh() {
    rm -rf "$scratch/work" && mkdir "$scratch/work" && chmod 777 "$scratch/work" && cd "$scratch/work" || exit 1
    cp "$fixtures/two-courses.tc" in.tc
}
# go COMMAND...: runs it with standard error kept; sets $status and $err.
go() {
    "$@" 2>"$scratch/stderr" </dev/null
    status=$?
    err=$(cat "$scratch/stderr")
}
# leftovers: the temporary files in a folder.
leftovers() { find "${1:-.}" -maxdepth 1 -name '.nQuillet-unfinished-*' | wc -l; }

le32() { local v=$(( $1 & 0xFFFFFFFF )); printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)); }
# courses FILE S: a time-course file of S constant courses of 2 samples.
courses() { { printf "$(le32 "$2")$(le32 2)"; head -c $((12 * $2)) /dev/zero; } >"$1"; }

# The bytes each writer gives for a plain new file.
"$Q" -i "$fixtures/two-courses.tc" -o "$scratch/expected.res"
printf 'a,b\n1,2\n3,5\n4,4\n' >"$scratch/table.csv"
# N: the data tool with its NIfTI subcommands (a build without the NIfTI library has none).
N=
if [ -n "$D" ]; then
    "$D" pack "$scratch/table.csv" "$scratch/expected.tc"
    "$D" pack-nifti "$fixtures/functional.nii" "$scratch/expected-nifti.tc" 2>/dev/null && N=$D
fi
# missing TOOL NAME: true, after a SKIP line, when the case needs a tool this build lacks.
missing() {
    case "$1" in
        D) [ -n "$D" ] && return 1; skip "$2" "no nQuillet-data" ;;
        N) [ -n "$N" ] && return 1; skip "$2" "no NIfTI subcommands in this build" ;;
        *) return 1 ;;
    esac
}
binary() { if [ "$1" = Q ]; then echo "$Q"; else echo "$D"; fi; }
res=$scratch/expected.res

# --- Standard streams are written through the descriptor the shell opened: `>>` appends.
while IFS='|' read -r tool name command expected; do
    missing "$tool" "$name" && continue
    fresh
    cp "$scratch/table.csv" table.csv
    printf 'earlier log line\n' >all.res
    (eval "$command") 2>"$scratch/stderr"
    status=$?
    err=$(cat "$scratch/stderr")
    expect_status_errors "$name" 0 ""
    { printf 'earlier log line\n'; cat "$scratch/$expected"; } >want
    same_bytes "$name appends" all.res want
done <<'CASES'
Q|-o /dev/stdout >> appends|"$Q" -i in.tc -o /dev/stdout >>all.res|expected.res
Q|-o - >> appends|"$Q" -i in.tc -o - >>all.res|expected.res
Q|-o /dev/fd/3 3>> appends|"$Q" -i in.tc -o /dev/fd/3 3>>all.res|expected.res
Q|-o /dev/stderr 2>> appends|"$Q" -i in.tc -o /dev/stderr 2>>all.res|expected.res
Q|a link to /dev/stdout appends|ln -s /dev/stdout out && "$Q" -i in.tc -o out >>all.res|expected.res
D|pack to /dev/stdout appends|"$D" pack table.csv /dev/stdout >>all.res|expected.tc
D|pack to - appends|"$D" pack table.csv - >>all.res|expected.tc
N|pack-nifti to - appends|"$D" pack-nifti "$fixtures/functional.nii" - >>all.res|expected-nifti.tc
CASES

fresh
"$Q" -i in.tc -o - | cat >piped.res
same_bytes "-o - into a pipe" piped.res "$res"
mkfifo fifo
cat fifo >from-fifo.res &
go "$Q" -i in.tc -o fifo
wait
expect_status_errors "a FIFO is written directly" 0 ""
same_bytes "a FIFO gets the result" from-fifo.res "$res"
go "$Q" -i in.tc -o /dev/null
expect_status_errors "a device is written directly" 0 ""
go "$Q" -i in.tc -o - >/dev/full
expect_status_errors "-o - onto a full disk" 1 "-: No space left on device"
if [ -x /usr/bin/python3 ]; then
    /usr/bin/python3 -c '
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind("sock"); server.listen(1)
open("listening", "w").close()
connection, _ = server.accept()
with open("from-socket.res", "wb") as out:
    while True:
        data = connection.recv(65536)
        if not data: break
        out.write(data)' &
    for _ in $(seq 100); do [ -e listening ] && break; sleep 0.05; done
    go "$Q" -i in.tc -o sock
    wait
    expect_status_errors "a socket is written directly" 0 ""
    same_bytes "a socket gets the result" from-socket.res "$res"
else
    skip "a socket is written directly" "no /usr/bin/python3 to listen on one"
fi

# --- Names resolve as the shell's `>` does.
fresh
printf 'old' >target.res && ln -s target.res link.res
go "$Q" -i in.tc -o link.res
expect_status_errors "a link" 0 ""
same_bytes "a link's target is replaced" target.res "$res"
check "the link stays a link" "$(readlink link.res)" "target.res"
mkdir sub && ln -s sub/new.res dangling.res
go "$Q" -i in.tc -o dangling.res
expect_status_errors "a dangling link" 0 ""
same_bytes "a dangling link's target is made" sub/new.res "$res"
check "the dangling link stays a link" "$(readlink dangling.res)" "sub/new.res"
mkdir other && ln -s ../relative.res other/link
go "$Q" -i in.tc -o other/link
same_bytes "a relative link is followed from its own folder" relative.res "$res"
ln -s self.res self.res
go "$Q" -i in.tc -o self.res
expect_status_errors "a link to itself" 1 "self.res: Too many levels of symbolic links"
ln -s loop-b loop-a && ln -s loop-a loop-b
go "$Q" -i in.tc -o loop-a
expect_status_errors "a loop of two links" 1 "loop-a: Too many levels of symbolic links"
check "loops stay links" "$(readlink self.res) $(readlink loop-a)" "self.res loop-b"
check "links leave nothing behind" "$(leftovers) $(leftovers sub)" "0 0"

# --- A regular file is replaced whole, through a short temporary name, keeping its permissions.
fresh
printf 'old' >kept.res && chmod 640 kept.res
go "$Q" -i in.tc -o kept.res
same_bytes "an existing file is replaced" kept.res "$res"
check "its permission bits are kept" "$(stat -c %a kept.res)" "640"
printf 'old' >odd.res && chmod 604 odd.res
go "$Q" -i in.tc -o odd.res
check "unusual permission bits are kept" "$(stat -c %a odd.res)" "604"
for mask in 022 027 002; do
    (umask "$mask" && "$Q" -i in.tc -o "new-$mask.res")
    check "a new file under umask $mask" "$(stat -c %a "new-$mask.res")" "$(printf '%o' $((0666 & ~0$mask)))"
done
if [ "$(id -u)" = 0 ]; then
    printf 'old' >owned.res && chown nobody:nogroup owned.res && chmod 600 owned.res
    go "$Q" -i in.tc -o owned.res
    check "owner, group and bits are kept" "$(stat -c '%U:%G %a' owned.res)" "nobody:nogroup 600"
else
    skip "owner and group are kept" "only root may give a file to another user"
fi

fresh
for i in $(seq -w 1 100); do
    printf 'stale' >".nQuillet-unfinished-Stal$i"
    printf 'stale' >"out.res.part$((10#$i - 1))"
done
go "$Q" -i in.tc -o out.res
expect_status_errors "100 stale files of another run" 0 ""
same_bytes "100 stale files of another run: written" out.res "$res"
check "the stale files stay, nothing is added" "$(ls -A | wc -l)" "202"

fresh
long=$(printf 'n%.0s' $(seq 251)).res
go "$Q" -i in.tc -o "$long"
expect_status_errors "a 255-byte name" 0 ""
same_bytes "a 255-byte name is written" "$long" "$res"
check "a 255-byte name leaves nothing else" "$(ls -A | wc -l)" "2"

# --- As a normal user: permissions refused and kept, and a folder that is not writable.
as_user=()
if [ "$(id -u)" != 0 ]; then
    as_user=(env)
elif command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
elif command -v runuser >/dev/null; then
    as_user=(runuser -u nobody --)
fi
if [ "${#as_user[@]}" -gt 0 ] && "${as_user[@]}" test -x "$Q"; then
    fresh
    mkdir mine locked && chmod 777 mine
    printf 'read only' >mine/ro.res && chmod 444 mine/ro.res
    printf 'private' >mine/private.res && chmod 600 mine/private.res
    printf 'writable' >locked/open.res && chmod 666 locked/open.res
    printf 'closed' >locked/closed.res && chmod 644 locked/closed.res
    if [ "$(id -u)" = 0 ]; then chown nobody:nogroup mine/ro.res mine/private.res; fi
    chmod 555 locked
    go "${as_user[@]}" "$Q" -i in.tc -o mine/ro.res
    expect_status_errors "a read-only file as a normal user" 1 "mine/ro.res: Permission denied"
    check "the read-only file is untouched" "$(cat mine/ro.res) $(stat -c %a mine/ro.res)" "read only 444"
    go "${as_user[@]}" "$Q" -i in.tc -o mine/private.res
    expect_status_errors "a private file as a normal user" 0 ""
    check "a private file stays private" "$(stat -c %a mine/private.res)" "600"
    inode=$(stat -c %i locked/open.res)
    go "${as_user[@]}" "$Q" -i in.tc -o locked/open.res
    expect_status_errors "a writable file in a folder that is not" 0 ""
    same_bytes "written in place" locked/open.res "$res"
    check "in place: the same file" "$(stat -c %i locked/open.res)" "$inode"
    go "${as_user[@]}" "$Q" -i in.tc -o locked/closed.res
    if [ "$(id -u)" = 0 ] || [ ! -w locked/closed.res ]; then
        expect_status_errors "a file and folder the user may not write" 1 "locked/closed.res: Permission denied"
    fi
    go "${as_user[@]}" "$Q" -i in.tc -o locked/new.res
    expect_status_errors "a new file in a folder the user may not write" 1 "locked/new.res: Permission denied"
    if [ -n "$D" ]; then
        cp "$scratch/table.csv" table.csv
        go "${as_user[@]}" "$D" pack table.csv mine/ro.res
        expect_status_errors "pack onto a read-only file" 1 "mine/ro.res: Permission denied"
    fi
    check "nothing is left by a normal user" "$(leftovers mine) $(leftovers locked)" "0 0"
    chmod 755 locked
else
    skip "permissions as a normal user" "cannot run the tools as another user here"
fi

# --- A bind-mounted file cannot be renamed over: it is written in place.
fresh
printf 'mount source' >source.res && printf 'mount point' >point.res
if unshare -m --propagation private true 2>/dev/null; then
    go unshare -m --propagation private sh -c 'mount --bind source.res point.res && "$1" -i in.tc -o point.res' sh "$Q"
    expect_status_errors "a bind-mounted file" 0 ""
    same_bytes "the mounted file is written in place" source.res "$res"
    check "the file under the mount is untouched" "$(cat point.res)" "mount point"
    check "a bind-mounted file leaves nothing behind" "$(leftovers)" "0"
else
    skip "a bind-mounted file" "no private mount namespace here"
fi

# --- Nothing is left behind: a file-size limit, and signals while the temporary file exists.
fresh
courses many.tc 4000
printf 'an older result' >limited.res
go bash -c 'ulimit -f 8 && "$1" -i many.tc -o limited.res' sh "$Q"
expect_status_errors "a file-size limit" 1 "limited.res: File too large"
check "a file-size limit: the older result stays, nothing is left" "$(cat limited.res) $(leftovers)" "an older result 0"

# A result of 80 MB: the run is stopped the moment its temporary file appears, then signalled.
# A shell starts background jobs with SIGINT ignored; the tool must see it as a user would, so
# each run starts with the signal's default action restored (by exec, so that $! is the tool).
if env --default-signal=INT true 2>/dev/null; then
    with_default() { local signal=$1; shift; exec env --default-signal="$signal" "$@"; }
elif [ -x /usr/bin/python3 ]; then
    with_default() {
        local signal=$1; shift
        exec /usr/bin/python3 -c 'import os, signal, sys
signal.signal(getattr(signal, "SIG" + sys.argv[1]), signal.SIG_DFL)
os.execv(sys.argv[2], sys.argv[2:])' "$signal" "$@"
    }
else
    with_default() { shift; exec "$@"; }
fi
courses "$scratch/big.tc" 10000000
for signal in INT TERM HUP PIPE; do
    if [ "$signal" = INT ] && ! env --default-signal=INT true 2>/dev/null && [ ! -x /usr/bin/python3 ]; then
        skip "SIGINT while writing" "no way to start a background run with SIGINT at its default action"
        continue
    fi
    caught=0
    for attempt in 1 2 3; do
        fresh
        printf 'an older result' >big.res
        with_default "$signal" "$Q" -i "$scratch/big.tc" -o big.res &
        pid=$!
        until [ "$(leftovers)" != 0 ] || ! kill -0 "$pid" 2>/dev/null; do :; done
        kill -STOP "$pid" 2>/dev/null
        present=$(leftovers)
        kill -"$signal" "$pid" 2>/dev/null
        kill -CONT "$pid" 2>/dev/null
        { wait "$pid"; } 2>/dev/null
        status=$?
        [ "$present" = 1 ] || continue
        caught=1
        check "SIG$signal while writing: the run ends by it" "$status" "$((128 + $(kill -l "$signal")))"
        check "SIG$signal while writing: nothing is left, the older result stays" "$(leftovers) $(head -c 15 big.res | tr -c '[:print:]' .)" "0 an older result"
        break
    done
    [ "$caught" = 1 ] || fail "SIG$signal while writing" "the temporary file was never seen in 3 runs"
done

# A write blocked on a FIFO the test holds open without reading.
fresh
courses many.tc 100000
mkfifo held
exec 8<>held
"$Q" -i many.tc -o held &
pid=$!
sleep 0.3
kill -0 "$pid" 2>/dev/null && blocked=yes || blocked=no
kill -TERM "$pid"
wait "$pid"
status=$?
exec 8>&-
check "SIGTERM while blocked on a FIFO" "$blocked $status $(ls -A)" "yes 143 held
in.tc
many.tc"

# --- Output onto an input is refused before any work, naming both; the input is untouched.
fresh
cp "$scratch/table.csv" table.csv
ln -s in.tc link.tc && ln in.tc hard.tc
cp "$fixtures/functional.nii" image.nii && cp "$fixtures/functional.nii" res-sampen.nii.gz
"$Q" -i in.tc -o image.res && ln -s image.res res-apen.nii.gz && cp in.tc image.tc
printf '1\n2\n' >scales.txt
cp in.tc part-0001.tc && cp in.tc coarse-s01.tc && cp image.res joined.res
printf '{"source": "in.tc", "courses": 2, "samples_per_course": 3, "parts": [{"file": "in.tc", "courses": 2}]}\n' >list.parts.json
cp -r . "$scratch/before"
while IFS='|' read -r tool name output input arguments; do
    missing "$tool" "$name" && continue
    # shellcheck disable=SC2086
    go "$(binary "$tool")" $arguments
    expect_status_errors "onto an input: $name" 1 "$output: would replace the input $input"
    if diff -r . "$scratch/before" >/dev/null; then pass; else fail "onto an input: $name" "a file changed"; fi
done <<'CASES'
Q|-i x -o x|in.tc|in.tc|-i in.tc -o in.tc
Q|-o a link to the input|link.tc|in.tc|-i in.tc -o link.tc
Q|-o a hard link to the input|hard.tc|in.tc|-i in.tc -o hard.tc
D|pack T T|table.csv|table.csv|pack table.csv table.csv
D|pack onto its scale file|scales.txt|scales.txt|pack --scale-file scales.txt table.csv scales.txt
N|pack-nifti IMG IMG|image.nii|image.nii|pack-nifti image.nii image.nii
N|pack-nifti onto its mask|image.tc|image.tc|pack-nifti --mask image.tc image.nii image.tc
N|unpack-nifti: a map is the image|res-sampen.nii.gz|res-sampen.nii.gz|unpack-nifti image.res res-sampen.nii.gz res
N|unpack-nifti: a map links to the results|res-apen.nii.gz|image.res|unpack-nifti image.res image.nii res
D|split: a part is the input|part-0001.tc|part-0001.tc|split --parts 1 part-0001.tc part
D|split: the parts list is the input|list.parts.json|list.parts.json|split --parts 1 list.parts.json list
D|coarse-grain: a scale is the input|coarse-s01.tc|coarse-s01.tc|coarse-grain --scales 1 coarse-s01.tc coarse
D|join: the output is a part|joined.res|joined.res|join image.res joined.res joined.res
D|join: the output is the parts list|list.parts.json|list.parts.json|join --parts-file list.parts.json image.res list.parts.json
N|unpack-nifti: a map is the mask|res-sampen.nii.gz|res-sampen.nii.gz|unpack-nifti --mask res-sampen.nii.gz image.res image.nii res
CASES

# --- Both maps or neither: a small disk that fills while the maps are written.
if ! missing N "both maps or neither"; then
    fresh
    "$N" pack-nifti "$fixtures/functional.nii" f.tc && "$Q" -i f.tc -o f.res
    mkdir -p "$scratch/small"
    if mount -t tmpfs -o size=64k tmpfs "$scratch/small" 2>/dev/null; then
        for map in sampen apen; do printf 'older %s map' "$map" >"$scratch/small/maps-$map.nii.gz"; done
        # Fill the disk, then free one page: room for one map's temporary file, not for both.
        cat /dev/zero >"$scratch/small/filler" 2>/dev/null
        truncate -s -4096 "$scratch/small/filler"
        go "$N" unpack-nifti f.res "$fixtures/functional.nii" "$scratch/small/maps"
        expect_status_errors "a disk that fills between the maps" 1 "$scratch/small/maps-apen.nii.gz: No space left on device"
        check "both older maps survive" "$(cat "$scratch/small/maps-sampen.nii.gz") $(cat "$scratch/small/maps-apen.nii.gz")" \
            "older sampen map older apen map"
        truncate -s 0 "$scratch/small/filler" && cat /dev/zero >"$scratch/small/filler" 2>/dev/null
        go "$N" unpack-nifti f.res "$fixtures/functional.nii" "$scratch/small/maps"
        expect_status_errors "a full disk before the maps" 1 "$scratch/small/maps-sampen.nii.gz: No space left on device"
        check "a full disk leaves nothing behind" "$(leftovers "$scratch/small") $(ls "$scratch/small" | wc -l)" "0 3"
        umount "$scratch/small"
    else
        skip "a disk that fills while maps are written" "mounting a tmpfs is not permitted here"
    fi
fi

# --- Standard output is checked: a listing that cannot be written is a failure.
fresh
cp "$res" "$scratch/one-s01.res"
while IFS='|' read -r tool name redirect cause arguments; do
    missing "$tool" "$name" && continue
    bin=$(binary "$tool")
    # shellcheck disable=SC2086
    eval '"$bin" $arguments' "$redirect" '2>"$scratch/stderr" </dev/null'
    status=$?
    err=$(cat "$scratch/stderr")
    expect_status_errors "$name" 1 "standard output: $cause"
done <<CASES
Q|help screen onto a full disk|>/dev/full|No space left on device|-?
Q|no arguments onto a full disk|>/dev/full|No space left on device|
Q|unknown option onto a full disk|>/dev/full|No space left on device|-x
Q|no data file onto a full disk|>/dev/full|No space left on device|data.dat
Q|help screen onto a closed standard output|>&-|Bad file descriptor|-?
D|--help onto a full disk|>/dev/full|No space left on device|--help
D|show onto a full disk|>/dev/full|No space left on device|show $res
D|info onto a full disk|>/dev/full|No space left on device|info in.tc
D|show onto a closed standard output|>&-|Bad file descriptor|show $res
D|show --multiscale onto a full disk|>/dev/full|No space left on device|show --multiscale $scratch/one-s01.res
CASES

summary "output end-to-end"
