#!/usr/bin/env bash
# Startup benchmark of the desktop program against a minimal Qt window, both
# measured in the same run under an Xvfb the benchmark starts itself.
#   bench/startup/run.sh [repetitions]      (default 15)
# Prints, per program, the median time from process start to the window
# mapped, the median idle resident memory (after the first connect, for the
# desktop program) and the median peak, then the ratios of the medians.
# baseline_window is the empty minimal window the goal is stated against
# (ratio <= 1.5, idle < 60 MB); baseline_text_window adds two labels, to show
# what the first text costs.
set -euo pipefail
cd "$(dirname "$0")/../.."
reps=${1:-15}
build=${BUILD_DIR:-build/startup-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DVELMORA_TESTS=OFF \
  -DVELMORA_SERVICE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target startup_bench >/dev/null

bench=$(find "$build" -type f -name startup_bench -perm -u+x | head -n 1)
csv=$(mktemp)
trap 'rm -f "$csv" "$csv.err"' EXIT
"$bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$csv" --benchmark_out_format=csv \
  >/dev/null 2>"$csv.err" || { cat "$csv.err" >&2; exit 1; }

# CSV columns: name,iterations,real_time,cpu_time,time_unit,...,idle_MB,peak_MB
awk -F, '
  /^name,/ { for (i = 1; i <= NF; i++) col[$i] = i; next }
  /_median"/ {
    name = $1; gsub(/"/, "", name); sub(/^Startup\//, "", name); sub(/\/.*$/, "", name)
    ms[name] = $col["real_time"]; idle[name] = $col["\"idle_MB\""]; peak[name] = $col["\"peak_MB\""]
  }
  END {
    printf "%-22s %14s %12s %12s\n", "program", "to mapped ms", "idle MB", "peak MB"
    for (n in ms) printf "%-22s %14.1f %12.1f %12.1f\n", n, ms[n], idle[n], peak[n]
    if (ms["baseline_window"] > 0)
      printf "ratio to baseline_window (median time): %.2f\n", ms["velmora_desktop"] / ms["baseline_window"]
    if (ms["baseline_text_window"] > 0)
      printf "ratio to baseline_text_window (median time): %.2f\n", ms["velmora_desktop"] / ms["baseline_text_window"]
  }' "$csv"
