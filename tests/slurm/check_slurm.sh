#!/usr/bin/env bash
# Starts a one-node Slurm cluster on this machine (munged, slurmctld and slurmd as root, state in
# a temporary folder), submits the screen of a small library exactly as docs/screening.md shows,
# waits for the array and the merge, and checks that the merged summary.csv equals the one of a
# local run.  The daemons it started are stopped on every way out.
# Usage: check_slurm.sh BUILD_DIR SOURCE_DIR LIBRARY
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
library=$3
fail() { echo "check_slurm: $*" >&2; exit 1; }

# The daemons need root: without it the test is skipped (status 77).  As root (as in CI) the
# Debian packages slurm-wlm and munge are part of the set-up, and their absence is a failure.
[ "$(id -u)" = 0 ] || { echo "check_slurm: skipped: needs root to start the Slurm daemons"; exit 77; }
for p in munged slurmctld slurmd sbatch squeue scontrol sinfo; do
  command -v "$p" >/dev/null || fail "$p is missing: apt-get install slurm-wlm munge"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/packscan-slurm-XXXXXX")
chmod 755 "$tmp"
pids=()
jobs_submitted=()
cleanup() {
  local rc=$?
  set +e
  if [ ${#jobs_submitted[@]} -gt 0 ] && [ -n "${SLURM_CONF:-}" ]; then
    scancel "${jobs_submitted[@]}" 2>/dev/null
    for _ in $(seq 1 20); do
      [ -z "$(squeue -h -j "$(IFS=,; echo "${jobs_submitted[*]}")" 2>/dev/null)" ] && break
      sleep 0.5
    done
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  if [ -n "${munged_pid:-}" ]; then
    kill "$munged_pid" 2>/dev/null
    wait "$munged_pid" 2>/dev/null
  fi
  if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
    for f in "$tmp"/slurmctld.log "$tmp"/slurmd.log "$tmp"/work/*.out; do
      [ -f "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }
    done
  fi
  rm -rf "$tmp"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# munge: a fresh key and a daemon with its own socket.
mkdir -m 700 "$tmp/munge"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$tmp/munge/munge.key"
# In the foreground, as a child of this script, so that it is stopped and reaped here.
munged --foreground --force --socket="$tmp/munge/munge.sock" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge/munged.pid" --log-file="$tmp/munge/munged.log" \
  --seed-file="$tmp/munge/munged.seed" 2>"$tmp/munge/munged.out" &
munged_pid=$!
for i in $(seq 1 50); do
  [ -S "$tmp/munge/munge.sock" ] && break
  kill -0 "$munged_pid" 2>/dev/null || { cat "$tmp/munge/munged.out" >&2; fail "munged did not start"; }
  sleep 0.1
done

# Two free ports for slurmctld and slurmd.
read -r ctld_port slurmd_port < <(/usr/bin/python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

host=$(hostname -s)
mkdir -p "$tmp/state" "$tmp/spool" "$tmp/work"
cat > "$tmp/slurm.conf" <<CONF
ClusterName=packscantest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge/munge.sock
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$tmp/slurm.conf
slurmctld -D -i >"$tmp/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$host" >"$tmp/slurmd.out" 2>&1 &
pids+=($!)
for i in $(seq 1 60); do
  state=$(sinfo -h -n "$host" -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  [ "$i" = 60 ] && fail "the node did not become idle within 30 s (state: ${state:-none})"
  sleep 0.5
done

# The reference: the same library screened locally.
export PATH=$build:$PATH
cp "$library" "$tmp/work/library.smi"
cd "$tmp/work"
set +e
packscan-screen library.smi -o local -j 2 2>local.log
local_rc=$?
set -e
[ $local_rc -le 1 ] || { cat local.log; fail "the local screen ended with status $local_rc"; }

# The two lines of docs/screening.md, with the script where the source tree keeps it.
jid=$(sbatch --parsable --array=1-4 "$src/examples/slurm/screen.sbatch" library.smi out)
jobs_submitted+=("$jid")
mid=$(sbatch --parsable --dependency=afterany:$jid "$src/examples/slurm/screen.sbatch" --merge out)
jobs_submitted+=("$mid")

state=
for i in $(seq 1 240); do
  state=$(scontrol show job "$mid" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
  case "$state" in COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY) break ;; esac
  [ "$i" = 240 ] && fail "the merge job did not end within 120 s (state: ${state:-unknown})"
  sleep 0.5
done
for k in 1 2 3 4; do
  [ -f "packscan-screen-${jid}_$k.out" ] || fail "array task $k left no output file"
  grep -q "chunk $k/4:" "packscan-screen-${jid}_$k.out" || { cat "packscan-screen-${jid}_$k.out"; fail "array task $k did not screen chunk $k/4"; }
done
[ -f out/summary.csv ] || fail "the merge wrote no summary.csv (merge job $state)"
if ! cmp -s out/summary.csv local/summary.csv; then
  diff local/summary.csv out/summary.csv >&2 || true
  fail "the merged summary.csv differs from the local run's"
fi
rows=$(($(wc -l < out/summary.csv) - 1))
[ "$rows" -ge 3 ] || fail "summary.csv has $rows rows"
echo "check_slurm: a one-node Slurm screened $rows molecules in 4 array tasks and a merge; summary.csv equals the local run's"
