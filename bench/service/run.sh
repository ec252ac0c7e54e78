#!/usr/bin/env bash
# Requests/s of GET /api/v1/health and /api/v1/tools with wrk from a second
# process, against the bare HTTP library as the baseline of the same run, and
# events/s delivered to 100 concurrent streams. Loopback only.
#   bench/service/run.sh [build-dir]   (default build/service-bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/service-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_UI=OFF -DVELMORA_SERVICE=ON \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmora-service service_baseline_server service_events_bench >/dev/null

duration=${WRK_DURATION:-5s}
threads=${WRK_THREADS:-4}
conns=${WRK_CONNECTIONS:-64}
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

# Starts a server whose first output line names its URL; prints the URL.
start() {
  local log; log=$(mktemp)
  "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    if url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -1) && [ -n "$url" ]; then
      echo "$url"; return
    fi
    sleep 0.05
  done
  echo "server did not start: $(cat "$log")" >&2; exit 1
}

rps() {  # url -> requests/s
  wrk -t"$threads" -c"$conns" -d"$duration" "$1" | awk '/Requests\/sec/ {print $2}'
}

base=$(start "$build/bench/service/service_baseline_server")
# As shipped: one log line per request to standard error (here a file).
svc=$(start "$build/cmd/service/velmora-service" --listen 127.0.0.1:0)
echo "wrk -t$threads -c$conns -d$duration, loopback"
b=$(rps "$base/")
h=$(rps "$svc/api/v1/health")
t=$(rps "$svc/api/v1/tools")
printf '%-28s %12s req/s\n' "baseline (constant body)" "$b" "GET /api/v1/health" "$h" "GET /api/v1/tools" "$t"
awk -v b="$b" -v h="$h" -v t="$t" 'BEGIN { printf "ratio health/baseline %.2f, tools/baseline %.2f\n", h/b, t/b }'

echo
"$build/bench/service/service_events_bench" --benchmark_counters_tabular=true
