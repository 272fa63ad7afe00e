# What the end-to-end scripts of nQuillet-data share: a scratch folder that is the working folder
# and goes at the end, the counts, and running the tool. Sourced after $data is set.
. "$(dirname "$0")/tally.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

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
hex() { od -An -v -tx1 "$@" | tr -d ' \n'; }
check() { if [ "$2" = "$3" ]; then pass; else fail "$1" "got $2, expected $3"; fi; }
