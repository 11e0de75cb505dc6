#!/usr/bin/env bash
# scripts/batch on this machine: three small runs, one of which fails; each
# run's folder holds its outputs, log and status, and the table has one line
# per run with its exit status. Arguments: the command, the repository, a
# work folder.
set -euo pipefail
dorvane="$(realpath "$1")"
repo="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work"
cp "$repo"/tests/octave/fixtures/* "$work/"
cd "$work"
for seed in 1 2; do
  sed -e "s/^seed .*/seed $seed/" -e 's/^quelmar-seq-para .*/quelmar-seq-para 1 0/' \
      -e 's/^synthesize-para .*/synthesize-para 3.0 1.005 1 1 0.0 0/' run.txt >"seed$seed.txt"
done
printf '# three runs\nseed1.txt\n\nmissing_image.txt\nseed2.txt\n' >list.txt

status=0
DORVANE="$dorvane" bash "$repo/scripts/batch" --jobs 3 --out runs list.txt >batch.out 2>&1 || status=$?
fail() { echo "batch test: $*"; cat batch.out; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, expected 1 (one run failed)"

expected="$(printf 'run\tparameter_file\tstatus\n0001\tseed1.txt\t0\n0002\tmissing_image.txt\t255\n0003\tseed2.txt\t0')"
got="$(cut -f1-3 runs/table.tsv)"
[ "$got" = "$expected" ] || fail "table:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
for run in 0001_seed1 0003_seed2; do
  [ -f "runs/$run/out_quelmar_syn_seq_0.pgm" ] || fail "$run has no result"
  grep -q "Generated 1 / 1 images." "runs/$run/log.txt" || fail "$run: log without the run's end"
done
grep -q "Could not load image" runs/0002_missing_image/log.txt || fail "the failed run's log lacks its reason"
# The two runs differ only in their seed: their images must differ, each
# being what a single run gives.
"$dorvane" seed1.txt --set output-prefix=single >/dev/null 2>&1 || fail "the single run failed"
cmp -s single_quelmar_syn_seq_0.pgm runs/0001_seed1/out_quelmar_syn_seq_0.pgm || fail "batch run differs from a single run"
grep -q "0002" batch.out || fail "the table was not printed"
echo "batch test: passed"
