#!/usr/bin/env bash
# Cases of scripts/install-deps.sh against stand-ins for dpkg-query, apt-get, sudo and id on the
# PATH, which record what they were asked: nothing is installed for real.
# Usage: install_deps_cases.sh SCRIPT
set -u
script=$1
. "$(dirname "$0")/harness.sh"

# stand-in NAME BODY: a command on the stand-ins' PATH.
mkdir "$scratch/bin"
stand_in() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$scratch/bin/$1" && chmod +x "$scratch/bin/$1"; }
# Installed packages are the lines of $scratch/installed; every call is logged.
stand_in dpkg-query 'grep -qx "${@: -1}" "$STAND_INS/installed" && printf "ii " || exit 1'
stand_in apt-get 'echo "apt-get $*" >>"$STAND_INS/log"'
stand_in sudo 'echo "sudo" >>"$STAND_INS/log"; "$@"'
stand_in id 'echo "$FAKE_UID"'

# run_script UID INSTALLED ARGS...: sets $status, $log (the calls, one a line).
run_script() {
    local uid=$1 installed=$2
    shift 2
    printf '%s\n' $installed >"$scratch/installed"
    : >"$scratch/log"
    STAND_INS=$scratch FAKE_UID=$uid PATH="$scratch/bin:$PATH" bash "$script" "$@" >/dev/null 2>"$scratch/stderr"
    status=$?
    log=$(cat "$scratch/log")
}

# The lists come from the script itself (others extend them), as it asks for them on a machine
# that has nothing.
run_script 0 ""
check "nothing installed: status" "$status" 0
check "nothing installed: one update, then one install" "$(sed 's/ .*//' <<<"$log" | tr '\n' ' ')" "apt-get apt-get "
check "nothing installed: the update first" "$(head -n 1 <<<"$log")" "apt-get update"
build=$(sed -n 's/^apt-get install -y //p' <<<"$log")
run_script 0 "" --tests
everything=$(sed -n 's/^apt-get install -y //p' <<<"$log")
case " $everything " in *" g++ "*" libgtest-dev "*) pass ;; *) fail "the lists" "build: $build; with --tests: $everything" ;; esac
[ "${everything#"$build "}" != "$everything" ] && pass || fail "--tests adds to the build's list" "$everything"

run_script 0 "$everything" --tests
check "nothing missing: status" "$status" 0
check "nothing missing: no apt-get" "$log" ""

run_script 0 "$build" --tests
check "--tests as root installs only what the tests add" "$log" "apt-get update
apt-get install -y ${everything#"$build "}"

first=${build%% *}
run_script 1000 "${build#"$first "}"
check "a user runs apt-get through sudo" "$log" "sudo
apt-get update
sudo
apt-get install -y $first"

rm "$scratch/bin/sudo"
run_script 1000 ""
check "a user without sudo: status" "$status" 1
check "a user without sudo: no apt-get" "$log" ""
case "$(cat "$scratch/stderr")" in *"apt-get install $build"*) pass ;; *) fail "a user without sudo" "stderr: $(cat "$scratch/stderr")" ;; esac

run_script 0 "" --bogus
check "unknown option: status" "$status" 2
check "unknown option: no apt-get" "$log" ""

summary "install-deps"
