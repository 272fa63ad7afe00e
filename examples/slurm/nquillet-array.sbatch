#!/bin/bash
# One Slurm array task per time-course file: task N measures line N of LIST and writes its
# result file beside it (courses-0003.tc gives courses-0003.res). Options after LIST go to
# nQuillet.
#
#   nQuillet-data split --parts 100 courses.tc parts/courses
#   printf '%s\n' parts/courses-[0-9]*.tc >parts/courses.list
#   job=$(sbatch --parsable --array=1-100 examples/slurm/nquillet-array.sbatch parts/courses.list -d 2 -r 0.2)
#   sbatch --dependency=afterok:$job --wrap 'nQuillet-data join --parts-file parts/courses.parts.json parts/courses-[0-9]*.res courses.res'
#
# The same script runs over many files: printf '%s\n' subjects/*.tc >subjects.list, and one
# task per line. Each task is one single-threaded process.
#SBATCH --job-name=nquillet
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=nquillet-%A_%a.out
set -euo pipefail

list=${1:?usage: sbatch --array=1-N nquillet-array.sbatch LIST [nQuillet options]}
shift
: "${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch --array=1-N}"
input=$(sed -n "${SLURM_ARRAY_TASK_ID}p" "$list")
if [ -z "$input" ]; then
    echo "nquillet-array: $list has no line $SLURM_ARRAY_TASK_ID" >&2
    exit 1
fi
output=${input%.tc}.res
# nQuillet ends with status 0 after its usage message (an unknown option such as --r) and after
# its help screen, writing nothing: a task that did not write its result file anew fails, so
# that the join never runs over a missing result or an older run's.
before=$(stat -L -c '%i %y' -- "$output" 2>/dev/null || true)
nQuillet -i "$input" -o "$output" "$@"
after=$(stat -L -c '%i %y' -- "$output" 2>/dev/null || true)
if [ -z "$after" ] || [ "$after" = "$before" ]; then
    echo "nquillet-array: nQuillet did not write $output (options: $*)" >&2
    exit 1
fi
