#!/usr/bin/env bash
# How a sweep scales over cores: the same variants of the demo line on 1, 2, 4, ... jobs, and 1,000
# variants on every core. Prints runs per second, simulated seconds per wall second and the
# scaling against one job (ideal = jobs). A benchmark, not a test: the figures depend on the
# machine and on what else runs on it, so run it on a quiet machine and say how it was loaded.
#   bench/sweep_scaling.sh [BUILD_DIR] [VARIANTS_PER_RUN]
set -euo pipefail
build=${1:-build/native}
per=${2:-120}
cabsim=$build/sim/cabsim
scenario=$(dirname "$0")/../scenarios/demo.toml
cores=$(nproc)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# brake scale x brake delay-free grid of the demo line: `per` variants.
steps=$(( (per + 9) / 10 ))
vary=(--vary "vehicle.brake_decel*=0.9..1.2:$steps" --vary "vehicle.emergency_decel=1.1..1.4:10")

measure() {  # jobs variants-args... -> "seconds runs/s simulated-per-wall"
    local jobs=$1
    shift
    local line
    line=$("$cabsim" sweep "$scenario" "$@" --jobs "$jobs" --no-progress --reports 0 | grep 'ran in') || true
    # "  ran in 3.2 s on 15 jobs: 312.5 runs/s, 25000 simulated s per wall s"
    echo "$line" | sed -E 's/.*ran in ([0-9.]+) s on [0-9]+ jobs: ([0-9.]+) runs\/s, ([0-9.]+) simulated.*/\1 \2 \3/'
}

echo "machine: $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "sweep of $((steps * 10)) variants of scenarios/demo.toml"
printf '%6s %9s %9s %14s %9s %11s\n' jobs seconds runs/s "sim s/wall s" scaling "of ideal"
base=""
for jobs in 1 2 4 8 "$cores"; do
    [ "$jobs" -gt "$cores" ] && continue
    read -r secs rate sim < <(measure "$jobs" "${vary[@]}")
    [ -z "$base" ] && base=$rate
    scale=$(awk -v r="$rate" -v b="$base" 'BEGIN { printf "%.2f", r / b }')
    eff=$(awk -v s="$scale" -v j="$jobs" 'BEGIN { printf "%.0f%%", 100 * s / j }')
    printf '%6s %9s %9s %14s %9s %11s\n' "$jobs" "$secs" "$rate" "$sim" "${scale}x" "$eff"
done
echo
echo "1,000 variants on $cores jobs:"
read -r secs rate sim < <(measure "$cores" --vary "vehicle.brake_decel*=0.8..1.3:100" --vary "vehicle.emergency_decel=1.1..1.4:10")
echo "  $secs s, $rate runs/s, $sim simulated s per wall s"
