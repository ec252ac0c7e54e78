#!/usr/bin/env bash
# Startup benchmark of the desktop program against a minimal Qt window, both
# measured in the same run under an Xvfb the benchmark starts itself.
#   bench/startup/run.sh [repetitions]      (default 15)
# Prints, per program, the median time from process start to the window
# mapped, the median idle resident memory (after the first connect, for the
# desktop program) and the median peak, then the ratios of the medians.
# baseline_window is the empty minimal window the goal is stated against
# (ratio <= 1.5, idle < 60 MB); baseline_text_window adds two labels, to show
# what the first text costs. bench/startup/phases.sh shows where the time goes.
set -euo pipefail
cd "$(dirname "$0")/../.."
reps=${1:-15}
build=${BUILD_DIR:-build/startup-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DVELMORA_TESTS=OFF \
  -DVELMORA_SERVICE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target startup_bench >/dev/null

bench=$(find "$build" -type f -name startup_bench -perm -u+x | head -n 1)
# The JSON stays in RESULTS_DIR when given (scripts/bench reads it there).
if [ -n "${RESULTS_DIR:-}" ]; then
  mkdir -p "$RESULTS_DIR"
  json=$RESULTS_DIR/startup_bench.json
  err=$(mktemp)
  trap 'rm -f "$err"' EXIT
else
  json=$(mktemp)
  err=$json.err
  trap 'rm -f "$json" "$err"' EXIT
fi
"$bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json \
  >/dev/null 2>"$err" || { cat "$err" >&2; exit 1; }

python3 - "$json" <<'PY'
import json, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["name"].split("/")[1]
    rows[name] = (b["real_time"], b.get("idle_MB", 0), b.get("peak_MB", 0))
print(f"{'program':<22} {'to mapped ms':>14} {'idle MB':>12} {'peak MB':>12}")
for name, (ms, idle, peak) in rows.items():
    print(f"{name:<22} {ms:>14.1f} {idle:>12.1f} {peak:>12.1f}")
desktop = rows.get("velmora_desktop")
for base in ("baseline_window", "baseline_text_window"):
    if desktop and base in rows and rows[base][0] > 0:
        print(f"ratio to {base} (median time): {desktop[0] / rows[base][0]:.2f}")
PY
