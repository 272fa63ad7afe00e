# What every end-to-end script shares: a scratch folder that goes when the script ends, the
# counts, the checks, and the closing line. Sourced; a script ends with `summary LABEL`, which
# prints "LABEL: N passed, N failed" and is true only when no case failed.
passed=0
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# at_exit COMMAND: runs COMMAND as the script ends, before the scratch folder goes.
at_exit() { trap "$1; rm -rf \"\$scratch\"" EXIT; }

# pass for a case that holds; fail NAME WHY for one that does not, which prints one line;
# skip NAME WHY for one this system cannot run.
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); printf 'FAIL %s: %s\n' "$1" "$2"; }
skip() { printf 'SKIP %s: %s\n' "$1" "$2"; }
summary() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# check NAME GOT WANT. (What a failure prints is cut short: a wrong file can be megabytes.)
check() { if [ "$2" = "$3" ]; then pass; else fail "$1" "got $(printf %q "${2:0:200}"), expected $(printf %q "$3")"; fi; }
# run_data ARGS...: runs nQuillet-data ($data) in the working folder, leaving its streams in stdout
# and stderr there; sets $status, $out, $err.
run_data() {
    timeout 20 "$data" "$@" >stdout 2>stderr
    status=$?
    out=$(cat stdout)
    err=$(cat stderr)
}
# measure ARGS...: runs nQuillet ($quillet) in the working folder, which must succeed.
measure() {
    timeout 20 "$quillet" "$@" >quillet.out 2>&1
    local status=$?
    if [ "$status" = 0 ]; then pass; else fail "nQuillet $*" "status $status: $(cat quillet.out)"; fi
}
hex() { od -An -v -tx1 "$@" | tr -d ' \n'; }

# The checks of the last run, which set $status, $out and $err (and left its standard error in
# $scratch/stderr).
# expect_status_stderr_start NAME STATUS PREFIX: its status, and the start of its standard error.
expect_status_stderr_start() {
    if [ "$status" != "$2" ]; then fail "$1" "status $status, expected $2; stderr: $err"; return; fi
    case "$err" in "$3"*) pass ;; *) fail "$1" "standard error: $err" ;; esac
}
# expect_status_stdout_stderr_start NAME STATUS STDOUT PREFIX: its status, its whole standard
# output, and standard error of one line that starts with the prefix (empty prefix: no standard
# error at all).
expect_status_stdout_stderr_start() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4
    if [ "$status" != "$want_status" ]; then fail "$name" "status $status, expected $want_status; stderr: $err"; return; fi
    if [ "$out" != "$want_out" ]; then fail "$name" "standard output differs: $(printf %q "$out")"; return; fi
    if [ -z "$want_err" ] && [ -n "$err" ]; then fail "$name" "unexpected standard error: $err"; return; fi
    case "$err" in "$want_err"*) ;; *) fail "$name" "standard error: $err"; return ;; esac
    if [ -n "$want_err" ] && [ "$(wc -l <"$scratch/stderr")" != 1 ]; then fail "$name" "more than one error line: $err"; return; fi
    pass
}
# expect_status_errors NAME STATUS ERRORS: its status, and its standard error exactly, warnings
# (short courses, an unchecked voxel selection) left out.
expect_status_errors() { check "$1 (status, error)" "$status|$(printf '%s\n' "$err" | grep -v ': warning: ')" "$2|$3"; }
