#!/usr/bin/env bash
# The local service under load, in one run, on loopback only:
#   1. requests/s and p99 latency of GET /api/v1/health and /api/v1/tools at
#      64 connections (wrk), beside a bare Asio server answering a constant
#      body: the ceiling of this machine in this run; then health with the
#      access log off and on beside nginx (where installed) serving the same
#      bytes with its access log off, the median of HEALTH_ROUNDS rounds;
#   2. the service's RSS before and after 1,000 header-flood attempts
#      (10,000 lines of 8 KB each);
#   3. with 10,000 event streams and 2,000 slow-header connections held open:
#      the service's RSS, and health requests/s and p99 latency;
#   4. how long SIGTERM takes with all of that open;
#   5. events/s delivered to 100 concurrent streams (in-process);
#   6. reports completed per second on each report store (memory, SQLite,
#      PostgreSQL with 1, 2 and 4 instances) and events/s to 100 streams on
#      each, against a PostgreSQL server of the benchmark's own; SQLite as a
#      ratio of memory (goal >= 0.5), PostgreSQL 4 instances of 1 (>= 3);
#   7. abandoned tool runs: one address sends ABANDONED slow runs and closes
#      each connection at once; another client's dns-lookup latency, and the
#      service's RSS;
#   8. shed on cap: 600 slow-header connections from 127.0.0.1 and 10,000
#      unauthenticated stream attempts; health with the token from
#      127.0.0.1 (p99), and the service's RSS;
#   9. the report list's page on the memory store and SQLite at 1,000 and
#      10,000 kept reports (in-process), and what the memory store's take:
#      memory 10k of 1k (goal: flat) and memory of SQLite (goal: below).
# Every service started here asks the NXDOMAIN stub on 127.0.0.1
# (--dns-server), and every process started here is stopped at the end.
#   bench/service/run.sh [build-dir]   (default build/service-bench)
# Environment: WRK_DURATION (10s), WRK_THREADS (4), WRK_CONNECTIONS (64),
# STREAMS (10000), SLOW (2000), REPORTS (100), FLOODS (1000), STORE_REPORTS
# (4000), STORE_ROUNDS (5), ABANDONED (320), SHED_SLOW (600), SHED_ATTEMPTS (10000),
# LIST_CALLS (200), HEALTH_ROUNDS (3), RESULTS_DIR (where service_http.json,
# service_store.json and service_list.json are left for bench/ratios.py; none
# when unset).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/service-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_UI=OFF -DVELMORA_SERVICE=ON \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" -j "${VELMORA_JOBS:-$(nproc)}" --target velmora-service \
  service_baseline_server service_load_client service_dns_stub service_events_bench \
  service_store_bench service_abuse_client service_list_bench >/dev/null

duration=${WRK_DURATION:-10s}
threads=${WRK_THREADS:-4}
conns=${WRK_CONNECTIONS:-64}
streams=${STREAMS:-10000}
slow=${SLOW:-2000}
reports=${REPORTS:-100}
floods=${FLOODS:-1000}
bin="$build/bench/service"

# The load client holds streams + slow connections at once; the service
# raises its own limit.
ulimit -n "$(ulimit -Hn)"
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt $((streams + slow + 100)) ]; then
  echo "the open-file limit ($(ulimit -n)) is too low for $streams streams and $slow slow connections" >&2
  exit 1
fi

pids=()
logs=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "${logs[@]}"
}
trap cleanup EXIT

# start PATTERN COMMAND...: runs COMMAND in the background (its PID kept in
# this shell, so the exit trap reaches it), waits until its output shows
# PATTERN and sets $found to the match and $pid to its PID.
start() {
  local pattern=$1 log
  shift
  log=$(mktemp)
  logs+=("$log")
  "$@" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 2400); do
    if found=$(grep -o -m1 "$pattern" "$log"); then return; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "no \"$pattern\" from $*: $(tail -5 "$log")" >&2
  exit 1
}

rss() { awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$1/status"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# wrk URL -> "requests/s p99"
measure() {
  wrk -t"$threads" -c"$conns" -d"$duration" --latency "$1" |
    awk '/Requests\/sec/ {r = $2} / 99%/ {p = $2} END {print r, p}'
}

# median of the numbers given
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Health beside nginx answering the same bytes with as many workers as the
# service has event loops, both with no access log, and the service with its
# log on (to a file, as in 1.); the rounds alternate, so that a burst of load
# on the machine falls on all three.
health_vs_nginx() {
  local nginx_bin quiet body dir nport peer_url loops
  local peer=() off=() on=()
  start 'http://127\.0\.0\.1:[0-9]*' "$build/cmd/service/velmora-service" --dns-server "$dns" \
    --listen 127.0.0.1:0 --database memory --access-log off
  quiet=$found/api/v1/health
  nginx_bin=$(command -v nginx || command -v /usr/sbin/nginx || true)
  if [ -z "$nginx_bin" ]; then
    echo "nginx is not installed: health beside nginx left out"
    return
  fi
  body=$(curl -sf "$quiet")
  dir=$(mktemp -d)
  logs+=("$dir")
  nport=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  loops=$(nproc)
  loops=$((loops < 2 ? 2 : loops > 8 ? 8 : loops))  # the service's default --http-threads
  cat >"$dir/nginx.conf" <<CONF
worker_processes $loops;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$nport;
    location = /api/v1/health {
      default_type application/json;
      return 200 '$body';
    }
  }
}
CONF
  "$nginx_bin" -c "$dir/nginx.conf" -p "$dir" >"$dir/out.log" 2>&1 &
  pids+=("$!")
  peer_url=http://127.0.0.1:$nport/api/v1/health
  for _ in $(seq 100); do curl -sf "$peer_url" >/dev/null && break; sleep 0.05; done
  [ "$(curl -sf "$peer_url")" = "$body" ] || { echo "nginx did not answer: $(cat "$dir/error.log")" >&2; exit 1; }
  for _ in $(seq "${HEALTH_ROUNDS:-3}"); do
    peer+=("$(measure "$peer_url" | cut -d' ' -f1)")
    off+=("$(measure "$quiet" | cut -d' ' -f1)")
    on+=("$(measure "$svc/api/v1/health" | cut -d' ' -f1)")
  done
  local p o n
  p=$(median "${peer[@]}")
  o=$(median "${off[@]}")
  n=$(median "${on[@]}")
  printf '%-28s %10s req/s  (rounds %s)\n' "nginx, same bytes, no log" "$p" "${peer[*]}" \
    "health, access log off" "$o" "${off[*]}" "health, access log on" "$n" "${on[*]}"
  awk -v p="$p" -v o="$o" -v n="$n" \
    'BEGIN { printf "ratio health/nginx %.2f with the log off, %.2f with it on\n", o / p, n / p }'
  if [ -n "${RESULTS_DIR:-}" ]; then
    mkdir -p "$RESULTS_DIR"
    printf '{"rates": {"Health/nginx": %s, "Health/log_off": %s, "Health/log_on": %s}}\n' \
      "$p" "$o" "$n" >"$RESULTS_DIR/service_http.json"
  fi
}

start 'dns 127\.0\.0\.1:[0-9]*' "$bin/service_dns_stub"
dns=${found#dns }
start 'http://127\.0\.0\.1:[0-9]*' "$bin/service_baseline_server"
base=$found
# As shipped (one log line per request to standard error, here a file), with
# room for every held connection and reports that stay under way while held.
start 'http://127\.0\.0\.1:[0-9]*' "$build/cmd/service/velmora-service" --dns-server "$dns" \
  --listen 127.0.0.1:0 --database memory --check-delay-ms 60000 \
  --max-connections $((streams + slow + 500))
svc=$found
svc_pid=$pid
port=${svc##*:}

echo "== 1. requests/s, wrk -t$threads -c$conns -d$duration, loopback"
read -r b bp < <(measure "$base/")
read -r h hp < <(measure "$svc/api/v1/health")
read -r t tp < <(measure "$svc/api/v1/tools")
printf '%-28s %10s req/s  p99 %s\n' "baseline (constant body)" "$b" "$bp" \
  "GET /api/v1/health" "$h" "$hp" "GET /api/v1/tools" "$t" "$tp"
awk -v b="$b" -v h="$h" -v t="$t" \
  'BEGIN { printf "ratio health/baseline %.2f, tools/baseline %.2f\n", h / b, t / b }'
health_vs_nginx

echo "== 2. header floods ($floods attempts of 10,000 lines of 8 KB)"
before=$(rss_kb "$svc_pid")
"$bin/service_load_client" flood "$port" "$floods"
sleep 1
after=$(rss_kb "$svc_pid")
awk -v a="$before" -v b="$after" \
  'BEGIN { printf "service RSS %.1f MB before, %.1f MB after (%+.1f MB)\n", a / 1024, b / 1024, (b - a) / 1024 }'

echo "== 3. $streams event streams and $slow slow-header connections held open"
start 'ready streams=[0-9]* lost=[0-9]*' "$bin/service_load_client" hold "$port" "$streams" "$slow" "$reports"
echo "$found"
echo "service RSS $(rss "$svc_pid")"
read -r hl hlp < <(measure "$svc/api/v1/health")
printf '%-28s %10s req/s  p99 %s\n' "GET /api/v1/health" "$hl" "$hlp"
echo "service RSS $(rss "$svc_pid"), $(ls "/proc/$svc_pid/task" | wc -l) threads"

echo "== 4. SIGTERM with all of that open"
t0=$(date +%s%N)
kill -TERM "$svc_pid"
wait "$svc_pid" || true
t1=$(date +%s%N)
echo "velmora-service exited $(((t1 - t0) / 1000000)) ms after SIGTERM"

echo "== 5. events to concurrent streams (in-process)"
"$bin/service_events_bench" --benchmark_counters_tabular=true

echo "== 6. report stores (in-process, --check-delay-ms 0, the NXDOMAIN stub)"
"$bin/service_store_bench" "${STORE_REPORTS:-4000}" "${STORE_ROUNDS:-5}"

echo "== 7. abandoned tool runs (${ABANDONED:-320} from one address, each closed at once)"
start 'http://127\.0\.0\.1:[0-9]*' "$build/cmd/service/velmora-service" --dns-server "$dns" \
  --listen 127.0.0.1:0 --database memory --allow-private
svc=$found
svc_pid=$pid
echo "service RSS $(rss "$svc_pid") before"
"$bin/service_abuse_client" abandon "${svc##*:}" "${ABANDONED:-320}"
echo "service RSS $(rss "$svc_pid") after"
kill -TERM "$svc_pid"
wait "$svc_pid" || true

echo "== 8. shed on cap (${SHED_SLOW:-600} slow heads from 127.0.0.1, ${SHED_ATTEMPTS:-10000} unauthenticated streams)"
start 'http://127\.0\.0\.1:[0-9]*' "$build/cmd/service/velmora-service" --dns-server "$dns" \
  --listen 127.0.0.1:0 --database memory --token bench-token
svc=$found
svc_pid=$pid
echo "service RSS $(rss "$svc_pid") before"
"$bin/service_abuse_client" shed "${svc##*:}" bench-token "${SHED_SLOW:-600}" "${SHED_ATTEMPTS:-10000}"
echo "service RSS $(rss "$svc_pid") after"
kill -TERM "$svc_pid"
wait "$svc_pid" || true

echo "== 9. the report list (in-process, memory and SQLite)"
"$bin/service_list_bench" "${LIST_CALLS:-200}"
