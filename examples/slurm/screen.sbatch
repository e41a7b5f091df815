#!/bin/bash
# packscan-screen on a Slurm cluster: a job array in which each task screens one slice (chunk)
# of the library with the cores Slurm gave it, then a job that waits for the whole array and
# merges the molecule folders into OUT/summary.csv.  Submit from the folder that holds the
# library (see docs/screening.md):
#
#   jid=$(sbatch --parsable --array=1-4 screen.sbatch library.smi out)
#   sbatch --dependency=afterany:$jid screen.sbatch --merge out
#
# The array must be 1-N: task K screens the K-th of N slices.  Options after the library are
# passed on to packscan-screen (for example --prepare-option --charges --prepare-option mmff94).
# packscan-screen is taken from PATH, or from the folder PACKSCAN_BIN when that is set.
#
#SBATCH --job-name=packscan-screen
#SBATCH --cpus-per-task=2
#SBATCH --ntasks=1
#SBATCH --time=04:00:00
#SBATCH --output=packscan-screen-%A_%a.out

set -euo pipefail
screen=${PACKSCAN_BIN:+$PACKSCAN_BIN/}packscan-screen

if [ "${1:-}" = "--merge" ]; then
  [ $# -eq 2 ] || { echo "usage: sbatch screen.sbatch --merge OUTDIR" >&2; exit 2; }
  exec "$screen" --merge -o "$2"
fi

[ $# -ge 2 ] || { echo "usage: sbatch --array=1-N screen.sbatch LIBRARY OUTDIR [OPTIONS]" >&2; exit 2; }
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || { echo "screen.sbatch: submit it as a job array (--array=1-N)" >&2; exit 2; }
library=$1
outdir=$2
shift 2
# Task K of an array 1-N screens slice K of N, with one molecule per core of the task.
chunk=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1))/$SLURM_ARRAY_TASK_COUNT
exec "$screen" --chunk "$chunk" -j "${SLURM_CPUS_PER_TASK:-1}" "$@" "$library" -o "$outdir"
