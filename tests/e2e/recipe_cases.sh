#!/usr/bin/env bash
# The recipes of docs/parallel.md for many cores and many machines, run as written on a generated file:
# every joined result must be the bytes of one run over the whole file.
# Usage: recipe_cases.sh BUILD_FOLDER SOURCE_FOLDER (the folder that holds nQuillet and nQuillet-data)
# The Slurm recipe also under a real Slurm of one node where the test can start one (as root).
# Also the multiscale walk-through's plotting script.
set -u
PATH=$(cd "$1" && pwd):$PATH
examples=$(cd "$2" && pwd)/examples
. "$(dirname "$0")/harness.sh"
. "$(dirname "$0")/single_node_slurm.sh"
# The daemons of the real Slurm case are stopped however the script ends.
at_exit slurm_stop
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$scratch" || exit 1
# same FILE NAME [RUN]: FILE holds the bytes of the single run (RUN, whole.res by default).
same() { if cmp -s "$1" "${3:-whole.res}"; then pass; else fail "$2" "$1 differs from one run over the whole file"; fi; }
# fresh: the parts of courses.tc in parts/, nothing measured yet.
fresh() { rm -rf parts && mkdir parts && nQuillet-data split --parts 7 courses.tc parts/courses; }

# 600 courses of 300 samples, cut into 7 unequal parts.
awk 'BEGIN { srand(13); for (k = 0; k < 600; ++k) { line = ""; for (i = 0; i < 300; ++i) line = line (i ? " " : "") rand(); print line } }' >courses.txt
nQuillet-data pack --rows courses.txt courses.tc && nQuillet -i courses.tc -o whole.res -d 2 -r 0.2 ||
    { echo "FAIL could not make the input"; exit 1; }

if command -v parallel >/dev/null; then
    fresh
    parallel nQuillet -i {} -o {.}.res -d 2 -r 0.2 ::: parts/courses-*.tc
    nQuillet-data join --parts-file parts/courses.parts.json parts/courses-*.res courses.res
    same courses.res "GNU parallel over the parts of one file"

    mkdir subjects && cp parts/courses-000[1-3].tc subjects/
    parallel nQuillet -i {} -o {.}.res ::: subjects/*.tc
    for f in subjects/*.tc; do
        nQuillet -i "$f" -o one.res
        if cmp -s one.res "${f%.tc}.res"; then pass; else fail "GNU parallel over many files" "${f%.tc}.res differs"; fi
    done
else
    skip "GNU parallel recipes" "parallel is not installed (bash scripts/install-deps.sh --tests installs it)"
fi

fresh
printf '%s\n' parts/courses-*.tc | xargs -P "$(nproc)" -I{} sh -c 'nQuillet -i "$1" -o "${1%.tc}.res" -d 2 -r 0.2' sh {}
nQuillet-data join --parts-file parts/courses.parts.json parts/courses-*.res courses.res
same courses.res "xargs over the parts"

if command -v make >/dev/null; then
    fresh
    make -s -j4 -f "$examples/parts.mk" PARTS=parts/courses OPTIONS='-d 2 -r 0.2' >/dev/null
    same parts/courses.res "make over the parts"
    # A lost part is measured again, and only it.
    rm parts/courses-0004.res parts/courses.res
    kept=$(stat -c %i parts/courses-0001.res)  # a measured part is written anew, under a new inode
    make -s -j4 -f "$examples/parts.mk" PARTS=parts/courses OPTIONS='-d 2 -r 0.2' >/dev/null
    same parts/courses.res "make after a lost part"
    if [ "$(stat -c %i parts/courses-0001.res)" = "$kept" ]; then pass; else fail "make after a lost part" "measured a part again that was there"; fi
    # Other options measure every part again, and the same options once more measure nothing.
    nQuillet -i courses.tc -o whole-d3.res -d 3 -r 0.2
    make -s -j4 -f "$examples/parts.mk" PARTS=parts/courses OPTIONS='-d 3 -r 0.2' >/dev/null
    same parts/courses.res "make with other options" whole-d3.res
    kept=$(stat -c %i parts/courses-0001.res)
    make -s -j4 -f "$examples/parts.mk" PARTS=parts/courses OPTIONS='-d 3 -r 0.2' >/dev/null
    if [ "$(stat -c %i parts/courses-0001.res)" = "$kept" ]; then pass; else fail "make with the same options again" "measured a part again"; fi
else
    skip "make recipe" "make is not installed"
fi

# The Slurm array script, its tasks run one after another as Slurm would start them.
fresh
printf '%s\n' parts/courses-[0-9]*.tc >parts/courses.list
for task in 1 2 3 4 5 6 7; do
    SLURM_ARRAY_TASK_ID=$task bash "$examples/slurm/nquillet-array.sbatch" parts/courses.list -d 2 -r 0.2 </dev/null ||
        fail "Slurm array task $task" "status $?"
done
nQuillet-data join --parts-file parts/courses.parts.json parts/courses-[0-9]*.res courses.res
same courses.res "Slurm array tasks over the parts"
if SLURM_ARRAY_TASK_ID=8 bash "$examples/slurm/nquillet-array.sbatch" parts/courses.list 2>err.txt; then
    fail "Slurm task beyond the list" "status 0"
else
    grep -q "has no line 8" err.txt && pass || fail "Slurm task beyond the list" "$(cat err.txt)"
fi
# A typo in the options makes nQuillet print its usage message and end with status 0, writing
# nothing: the task fails, whether its part has no result yet or an older run's.
rm parts/courses-0002.res
for task in 1 2; do
    if SLURM_ARRAY_TASK_ID=$task bash "$examples/slurm/nquillet-array.sbatch" parts/courses.list --r 0.2 </dev/null >/dev/null 2>err.txt; then
        fail "Slurm task $task with a typo in the options" "status 0"
    else
        grep -q "did not write parts/courses-000$task.res (options: --r 0.2)" err.txt && pass ||
            fail "Slurm task $task with a typo in the options" "$(cat err.txt)"
    fi
done

# The Slurm recipe of docs/parallel.md as written under a real Slurm of one node, started here: the split,
# the array job and the join that depends on it give one run's bytes; a typo in the options fails
# the tasks, and the join never runs.
if slurm_start "$scratch/slurm"; then
    mkdir cluster && cd cluster || exit 1
    mkdir parts && nQuillet-data split --parts 7 ../courses.tc parts/courses || fail "split for Slurm" "status $?"
    printf '%s\n' parts/courses-[0-9]*.tc >parts/courses.list
    if job=$(timeout 10 sbatch --parsable --array=1-7 "$examples/slurm/nquillet-array.sbatch" parts/courses.list -d 2 -r 0.2 2>sbatch.err) &&
        join=$(timeout 10 sbatch --parsable --dependency=afterok:$job --wrap 'nQuillet-data join --parts-file parts/courses.parts.json parts/courses-[0-9]*.res courses.res' 2>sbatch.err); then
        slurm_wait 60 "$job" "$join" || fail "Slurm array job and join" "not done after 60 s"
        [ "$(slurm_field JobState "$job")/$(slurm_field JobState "$join")" = COMPLETED/COMPLETED ] && pass ||
            fail "Slurm array job and join" "states $(slurm_field JobState "$job") and $(slurm_field JobState "$join")"
        same courses.res "Slurm array job and join" ../whole.res
    else
        fail "sbatch of the array job and the join" "$(cat sbatch.err)"
    fi
    if job=$(timeout 10 sbatch --parsable --array=1-2 "$examples/slurm/nquillet-array.sbatch" parts/courses.list --r 0.2 2>sbatch.err) &&
        join=$(timeout 10 sbatch --parsable --dependency=afterok:$job --wrap 'nQuillet-data join --parts-file parts/courses.parts.json parts/courses-[0-9]*.res typo.res' 2>sbatch.err); then
        slurm_wait 30 "$job" || fail "Slurm array job with a typo in the options" "not done after 30 s"
        [ "$(slurm_field JobState "$job")" = FAILED ] && pass ||
            fail "Slurm array job with a typo in the options" "state $(slurm_field JobState "$job")"
        deadline=$((SECONDS + 20))
        while [ "$(slurm_field Reason "$join")" = Dependency ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
        [ "$(slurm_field Reason "$join")" = DependencyNeverSatisfied ] && [ ! -e typo.res ] && pass ||
            fail "the join after a failed array job" "state $(slurm_field JobState "$join"), $(slurm_field Reason "$join")"
        timeout 5 scancel "$join"
    else
        fail "sbatch of the array job with a typo and its join" "$(cat sbatch.err)"
    fi
    cd .. || exit 1
    slurm_stop
else
    skip "real Slurm" "$slurm_why"
fi

# The plotting script of the multiscale walk-through (whose listing the README's walk-through
# test checks), with and without matplotlib.
mkdir walk && cd walk || exit 1
nQuillet-data coarse-grain --scales 1,2,4 "$examples/regularity.tc" regularity &&
    for f in regularity-s*.tc; do nQuillet -i "$f" -o "${f%.tc}.res"; done &&
    nQuillet-data show --multiscale regularity-s*.res >multiscale.csv || fail "multiscale listing" "status $?"
python=$(command -v /usr/bin/python3 python3 | head -n 1)
if [ -n "$python" ]; then
    # Without its site packages Python has no matplotlib: the script must still end well.
    if "$python" -S "$examples/plot_multiscale.py" multiscale.csv none.png 2>plot.err && [ ! -e none.png ] &&
        grep -q "matplotlib is not installed" plot.err; then pass; else fail "plot without matplotlib" "$(cat plot.err)"; fi
    if "$python" -c 'import matplotlib' 2>/dev/null; then
        "$python" "$examples/plot_multiscale.py" multiscale.csv multiscale.png sine "logistic map" noise "random walk" &&
            [ -s multiscale.png ] && pass || fail "plot with matplotlib" "no picture"
    else
        skip "multiscale plot" "matplotlib is not installed"
    fi
else
    skip "multiscale plot" "no python3"
fi
cd .. || exit 1

summary "recipes"
