#!/usr/bin/env bash
# The call log must hold the whole run: replayed into the same library, it must give, frame by
# frame, the handles and the cab that cabsim saw while recording. A call missing from the log
# (a key release, a beacon) would make the replay drift from the run.
#   record_matches_run.sh <cabsim> <library> <scenario> <work dir>
set -euo pipefail
cabsim=$1 library=$2 scenario=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
"$cabsim" --quiet --no-progress "$scenario" --record "$work/calls.log" --csv "$work/run.csv" >/dev/null
"$cabsim" replay "$work/calls.log" --library "$library" -o "$work/replay.trace"

# From the run: brake, power, reverser, mode, ATO phase and doors-closed lamp, one line per frame.
awk -F, 'NR > 1 { print NR - 2, $5, $6, $7, $10, $16 }' "$work/run.csv" >"$work/run.cols"
# From the replay: the same, with the panel entries carried from the frames where they changed.
awk '{
  for (i = 6; i <= NF; i++) { split($i, kv, "="); cell[kv[1]] = kv[2] }
  print $1, $2, $3, $4, cell["p223"] * 10 + cell["p224"], cell["p201"]
}' "$work/replay.trace" >"$work/replay.cols"

frames=$(wc -l <"$work/run.cols")
[ "$frames" -gt 1000 ] || { echo "only $frames frames recorded"; exit 1; }
if ! cmp -s "$work/run.cols" "$work/replay.cols"; then
  echo "the replay of the call log differs from the run (frame brake power reverser mode ato_run):"
  diff "$work/run.cols" "$work/replay.cols" | head -20
  exit 1
fi
echo "$frames frames: the replay matches the run"
