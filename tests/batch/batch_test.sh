#!/usr/bin/env bash
# scripts/batch through GNU parallel on this machine, one case per call.
# Arguments: the case, the command, the repository, a work folder. Every case
# works in a folder whose path holds a blank, as a user's starting folder may.
set -euo pipefail
case_name="$1"
dorvane="$(realpath "$2")"
repo="$(realpath "$3")"
work="$4/$case_name/start folder"

rm -rf "$4/$case_name"
mkdir -p "$work"
cp "$repo"/tests/octave/fixtures/* "$work/"
cd "$work"
# One quick image each; the seed tells the runs apart.
for seed in 1 2; do
  sed -e "s/^seed .*/seed $seed/" -e 's/^quelmar-seq-para .*/quelmar-seq-para 1 0/' \
      -e 's/^synthesize-para .*/synthesize-para 3.0 1.005 1 1 0.0 0/' run.txt >"seed$seed.txt"
done

fail() { echo "batch test $case_name: $*"; [ -f batch.out ] && cat batch.out; exit 1; }

batch_status=0
run_batch() {  # scripts/batch's arguments; its output in batch.out, its exit status in batch_status
  batch_status=0
  DORVANE="${command_under_test:-$dorvane}" bash "$repo/scripts/batch" "$@" >batch.out 2>&1 || batch_status=$?
}

expect_table() {  # OUT ROWS: run, parameter_file and status of every row, tab-separated
  local got
  got="$(cut -f1-3 <"$1/table.tsv")"
  [ "$got" = "$(printf 'run\tparameter_file\tstatus\n%s' "$2")" ] ||
    fail "table of $1:"$'\n'"$got"$'\n'"expected:"$'\n'"$2"
}

expect_result() {  # RUN_FOLDER: a whole run's image and the end of its log
  [ -f "$1/out_quelmar_syn_seq_0.pgm" ] || fail "$1 has no result"
  grep -q "Generated 1 / 1 images." "$1/log.txt" || fail "$1: log without the run's end"
}

# A stand-in for the command whose run is killed before it ends (the
# batch's process for it too, as at a time limit).
write_killed_run() {
  printf '#!/bin/sh\nkill -KILL "$PPID"\n' >killed_run
  chmod +x killed_run
}

# A stand-in for the command that prints the arguments it was given.
write_argument_echo() {
  printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' >echo_arguments
  chmod +x echo_arguments
}

case "$case_name" in
three_runs)
  # A failed run makes the batch fail; every run is what a single run gives.
  printf '# three runs\nseed1.txt\n\nmissing_image.txt\nseed2.txt\n' >list.txt
  run_batch --jobs 3 --out runs list.txt
  [ "$batch_status" -eq 1 ] || fail "exit status $batch_status, expected 1 (one run failed)"
  expect_table runs "$(printf '0001\tseed1.txt\t0\n0002\tmissing_image.txt\t255\n0003\tseed2.txt\t0')"
  expect_result runs/0001_seed1
  expect_result runs/0003_seed2
  grep -q "Could not load image" runs/0002_missing_image/log.txt || fail "the failed run's log lacks its reason"
  "$dorvane" seed1.txt --set output-prefix=single >/dev/null 2>&1 || fail "the single run failed"
  cmp -s single_quelmar_syn_seq_0.pgm runs/0001_seed1/out_quelmar_syn_seq_0.pgm || fail "batch run differs from a single run"
  cmp -s single_quelmar_syn_seq_0.pgm runs/0003_seed2/out_quelmar_syn_seq_0.pgm && fail "the seeds gave one image"
  grep -q "0002" batch.out || fail "the table was not printed"
  ;;

names)
  # Parameter files named like options or holding blanks, and an out folder
  # with a quote and a '#', are names like any other; so is the starting
  # folder, which the machines of --sshloginfile (":" is this one) work in.
  cp seed1.txt "with blank.txt"
  cp seed1.txt ./-q.txt
  cp seed1.txt ./--version
  printf '%s\n' "with blank.txt" "-q.txt" "--version" '$(touch INJECTED).txt' >list.txt
  echo ":" >machines.txt
  out="it's#1"
  run_batch --sshloginfile machines.txt --out "$out" -- list.txt
  [ "$batch_status" -eq 1 ] || fail "exit status $batch_status, expected 1 (the last file does not exist)"
  expect_table "$out" "$(printf '0001\twith blank.txt\t0\n0002\t-q.txt\t0\n0003\t--version\t0\n0004\t$(touch INJECTED).txt\t255')"
  for run in 0001_with_blank 0002_-q 0003_--version; do expect_result "$out/$run"; done
  [ -d "$out/0004___touch_INJECTED_" ] || fail "the last run's folder name is not the safe one"
  [ ! -e INJECTED ] || fail "a list entry ran a command"
  # An out folder "-" is a folder like any other, not the previous one.
  run_batch --out - list.txt
  [ "$batch_status" -eq 1 ] || fail "--out -: exit status $batch_status, expected 1"
  expect_table - "$(tail -n +2 "$out/table.tsv" | cut -f1-3)"
  ;;

injection)
  # The out folder's text goes to the runs as a value, never as shell code:
  # without a blank it is a valid folder name; with one it is refused.
  printf 'seed1.txt\n' >list.txt
  out="x';touch\${IFS}INJECTED;'"
  run_batch --out "$out" list.txt
  [ "$batch_status" -eq 0 ] || fail "exit status $batch_status, expected 0"
  expect_result "$out/0001_seed1"
  run_batch --out "x';touch INJECTED;'" list.txt
  [ "$batch_status" -eq 2 ] || fail "an out folder with a blank: exit status $batch_status, expected 2"
  [ ! -e INJECTED ] || fail "the out folder's text ran a command"
  ;;

refused_out)
  # An out folder the runs' output prefix cannot hold is refused before
  # anything starts, with the reason.
  printf 'seed1.txt\n' >list.txt
  long="$(printf 'd%.0s' {1..250})"
  for out in "my runs" $'tab\tout' "$PWD/runs" "$long"; do
    run_batch --out "$out" list.txt
    [ "$batch_status" -eq 2 ] || fail "--out '$out': exit status $batch_status, expected 2"
    grep -q "output prefix" batch.out || fail "--out '$out': no reason given"
    [ ! -e "$out" ] || fail "--out '$out': the folder was made"
  done
  grep -q "more than a parameter value holds (255)" batch.out || fail "the long prefix's reason is not its length"
  # A relative out folder is used as given, so the blank of the starting
  # folder does not matter.
  run_batch --out runs list.txt
  [ "$batch_status" -eq 0 ] || fail "--out runs: exit status $batch_status, expected 0"
  ;;

reused_out)
  # A second batch into the same folder: its own rows only, and a run killed
  # before it ends does not show the first batch's status.
  printf 'seed1.txt\nseed2.txt\n' >first.txt
  run_batch --out runs first.txt
  [ "$batch_status" -eq 0 ] || fail "first batch: exit status $batch_status"
  printf 'seed2.txt\n' >second.txt
  run_batch --out runs second.txt
  [ "$batch_status" -eq 0 ] || fail "second batch: exit status $batch_status"
  expect_table runs "$(printf '0001\tseed2.txt\t0')"
  write_killed_run
  command_under_test="$PWD/killed_run" run_batch --out runs first.txt
  [ "$batch_status" -eq 1 ] || fail "killed runs: exit status $batch_status, expected 1"
  expect_table runs "$(printf '0001\tseed1.txt\tnot-ended\n0002\tseed2.txt\tnot-ended')"
  # A second batch into a folder that a batch is running in is refused.
  status=0
  flock runs/batch.lock bash "$repo/scripts/batch" --out runs first.txt >batch.out 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "a batch beside a running one: exit status $status, expected 2"
  grep -q "another batch is running in 'runs'" batch.out || fail "a batch beside a running one: no reason given"
  # Runs that never start (parallel cannot reach the machines) fail the batch.
  run_batch --out runs first.txt
  [ "$batch_status" -eq 0 ] || fail "first batch again: exit status $batch_status"
  run_batch --sshloginfile no_such_machines.txt --out runs first.txt
  [ "$batch_status" -eq 1 ] || fail "runs never started: exit status $batch_status, expected 1"
  expect_table runs "$(printf '0001\tseed1.txt\tnot-ended\n0002\tseed2.txt\tnot-ended')"
  ;;

threads)
  # Each run gets its share of the CPUs the batch may use (two here), or
  # --threads.
  allowed=()
  IFS=, read -ra ranges <<<"$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)"
  for range in "${ranges[@]}"; do
    for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed+=("$cpu"); done
  done
  taskset -pc "${allowed[0]},${allowed[1]}" $$ >/dev/null
  write_argument_echo
  printf 'seed1.txt\n' >one.txt
  printf 'seed1.txt\nseed2.txt\n' >two.txt
  while read -r expected list options; do
    rm -rf runs
    # shellcheck disable=SC2086
    command_under_test="$PWD/echo_arguments" run_batch $options --out runs "$list"
    [ "$batch_status" -eq 0 ] || fail "'$options $list': exit status $batch_status"
    for run in runs/*/; do
      got="$(sed -n '/^--threads$/{n;p;}' "$run/log.txt")"
      [ "$got" = "$expected" ] || fail "'$options $list': $run had --threads '$got', expected $expected"
    done
  done <<'EOF'
1 two.txt
2 one.txt
2 two.txt --jobs 1
1 two.txt --jobs 2
1 two.txt --jobs 3
2 one.txt --jobs 3
3 two.txt --threads 3
EOF
  ;;

usage)
  printf 'seed1.txt\n' >list.txt
  printf '# nothing\n\n' >empty.txt
  for arguments in "--jobs 0 list.txt" "--jobs x list.txt" "--threads -1 list.txt" "empty.txt" \
                   "missing.txt" "list.txt list.txt"; do
    # shellcheck disable=SC2086
    run_batch $arguments
    [ "$batch_status" -eq 2 ] || fail "'$arguments': exit status $batch_status, expected 2"
  done
  run_batch --out "" list.txt
  [ "$batch_status" -eq 2 ] || fail "an empty --out: exit status $batch_status, expected 2"
  ;;

slurm_example)
  # The job array's tasks, run one after another as Slurm would, and the
  # table job after them: the same folders and table as a batch.
  ln -s "$repo/scripts" scripts
  printf 'seed1.txt\nmissing_image.txt\n' >list.txt
  for k in 1 2; do
    status=0
    DORVANE="$dorvane" SLURM_ARRAY_TASK_ID=$k SLURM_CPUS_PER_TASK=2 \
      bash "$repo/examples/slurm/batch_array.sh" list.txt cluster-runs >"task$k.out" 2>&1 || status=$?
    [ "$k" -eq 2 ] || [ "$status" -eq 0 ] || { cat "task$k.out"; fail "task $k: exit status $status"; }
  done
  run_batch --table list.txt cluster-runs
  [ "$batch_status" -eq 1 ] || fail "table job: exit status $batch_status, expected 1"
  expect_table cluster-runs "$(printf '0001\tseed1.txt\t0\n0002\tmissing_image.txt\t255')"
  expect_result cluster-runs/0001_seed1
  write_argument_echo
  DORVANE="$PWD/echo_arguments" SLURM_ARRAY_TASK_ID=1 SLURM_CPUS_PER_TASK=2 \
    bash "$repo/examples/slurm/batch_array.sh" list.txt echoed >/dev/null 2>&1 || fail "the echoed task failed"
  grep -A1 -x -- --threads echoed/0001_seed1/log.txt | grep -qx 2 || fail "the task's run did not get --threads 2"
  # A task killed at its time limit shows as not ended, not as its last success.
  write_killed_run
  (DORVANE="$PWD/killed_run" SLURM_ARRAY_TASK_ID=1 \
    bash "$repo/examples/slurm/batch_array.sh" list.txt cluster-runs || true) >/dev/null 2>&1
  run_batch --table list.txt cluster-runs
  expect_table cluster-runs "$(printf '0001\tseed1.txt\tnot-ended\n0002\tmissing_image.txt\t255')"
  ;;

*) fail "no such case" ;;
esac
echo "batch test $case_name: passed"
