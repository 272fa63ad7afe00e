# The counts every end-to-end script keeps: pass for a case that holds, fail NAME WHY for one that
# does not, which prints one line. Sourced; the script prints "$passed passed, $failed failed".
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); printf 'FAIL %s: %s\n' "$1" "$2"; }
