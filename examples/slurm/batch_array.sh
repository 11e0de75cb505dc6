#!/usr/bin/env bash
# An example Slurm job array for a texture database: one task per parameter
# file of LIST, each in its own folder as scripts/batch makes them and on the
# CPUs Slurm gives the task (--cpus-per-task, passed on as --threads), then
# one job that writes and prints the same table (runs/table.tsv) when every
# task has ended. Adapt the #SBATCH lines to the cluster. Submit from the
# repository root (on a shared file system), after building the command
# there (cmake -S . -B build && cmake --build build --target dorvane):
#
#   n=$(grep -c -v -e '^[[:space:]]*$' -e '^[[:space:]]*#' LIST)
#   array=$(sbatch --parsable --array=1-"$n" examples/slurm/batch_array.sh LIST runs)
#   sbatch --dependency=afterany:"$array" --wrap "scripts/batch --table LIST runs"
#
# The table then lists every entry of LIST with its exit status (0 done, 255
# failed, not-ended for a task that never wrote one, e.g. killed at its time
# limit). An out folder is used as given (relative to the submit folder):
# it must hold no white space, as the runs' output prefix is one parameter
# value.
#SBATCH --job-name=dorvane
#SBATCH --cpus-per-task=1
#SBATCH --mem=1G
#SBATCH --time=02:00:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

list="$1"
out="${2:-runs}"
k="${SLURM_ARRAY_TASK_ID:?run this as a job array: sbatch --array=1-N}"

# Entry k of the list, counted as scripts/batch counts them.
parameter_file="$(LC_ALL=C grep -a -v -e '^[[:space:]]*$' -e '^[[:space:]]*#' <"$list" | sed -n "${k}p")"
[ -n "$parameter_file" ] || { echo "no entry $k in $list" >&2; exit 2; }
exec scripts/batch --one "$k" "$parameter_file" "$out" "${SLURM_CPUS_PER_TASK:-1}"
