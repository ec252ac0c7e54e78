#!/usr/bin/env bash
# Where the start goes: runs startup_bench (built by run.sh) with uprobes on
# the toolkit's start-up steps and prints, per program, the median time from
# exec to each step. The probes cost a few microseconds each, so the times
# sit a little above run.sh's. Needs root (uprobes, tracefs) and perf.
#   bench/startup/phases.sh [repetitions] [startup_bench options, e.g. --compare=PATH]
set -euo pipefail
cd "$(dirname "$0")/../.."
reps=${1:-15}
shift || true
build=${BUILD_DIR:-build/startup-bench}
bench=$(find "$build" -type f -name startup_bench -perm -u+x | head -n 1)
[ -n "$bench" ] || { echo "phases.sh: run bench/startup/run.sh first" >&2; exit 1; }

lib=/usr/lib/x86_64-linux-gnu
group=velmora_startup
tracefs=/sys/kernel/tracing
trace=$tracefs/instances/$group
work=$(mktemp -d)
cleanup() {
  [ -d "$trace" ] && { echo 0 >"$trace/tracing_on"; rmdir "$trace"; }
  perf probe -q -d "$group:*" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# step name, library, symbol (mangled), in the order the steps happen.
probe() { perf probe -q -x "$lib/$2" --no-demangle -a "$group:$1=$3"; }
probe libc_start libc.so.6 __libc_start_main
probe app libQt6Widgets.so.6 _ZN12QApplicationC2ERiPPci
probe app_done libQt6Widgets.so.6 '_ZN12QApplicationC2ERiPPci%return'
probe fc_init libfontconfig.so.1 FcInit
probe fc_done libfontconfig.so.1 'FcInit%return'
probe a11y libQt6Gui.so.6 _ZN20QSpiAccessibleBridgeC2Ev
probe a11y_done libQt6Gui.so.6 '_ZN20QSpiAccessibleBridgeC2Ev%return'
probe font_db libQt6Gui.so.6 _ZN19QFontconfigDatabase20populateFontDatabaseEv
probe window_create libQt6Widgets.so.6 _ZN7QWidget6createEybb
probe window_icon libQt6XcbQpa.so.6 _ZN10QXcbWindow13setWindowIconERK5QIcon
probe window_icon_done libQt6XcbQpa.so.6 '_ZN10QXcbWindow13setWindowIconERK5QIcon%return'
probe window_created libQt6Widgets.so.6 '_ZN7QWidget6createEybb%return'
probe cursor libXcursor.so.1 XcursorLibraryLoadCursor
probe map libxcb.so.1 xcb_map_window
probe first_paint libQt6Gui.so.6 _ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint

mkdir "$trace"
echo mono >"$trace/trace_clock"
echo 8192 >"$trace/buffer_size_kb"
echo 1 >"$trace/options/record-tgid"
echo 1 >"$trace/events/$group/enable"
echo 1 >"$trace/events/sched/sched_process_exec/enable"
echo 1 >"$trace/tracing_on"
"$bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@" >/dev/null 2>"$work/err" ||
  { cat "$work/err" >&2; exit 1; }
echo 0 >"$trace/tracing_on"
cat "$trace/trace" >"$work/trace"

# The programs the benchmark starts: its own three and those given with --compare.
mapfile -t programs < <(find "$build" -type f -perm -u+x \( -name velmora-desktop -o -name 'startup_baseline_*' \))
for arg in "$@"; do
  case $arg in --compare=*) programs+=("${arg#--compare=}") ;; esac
done
python3 - "$work/trace" "${programs[@]}" <<'PY'
import os, re, statistics, sys
# "comm-tid (tgid) [cpu] flags ts: group:event: ..." with record-tgid on.
line_re = re.compile(r"\s*.+?-(\d+)\s+\(\s*(\d+)\)\s+\[\d+\]\s+\S+\s+([\d.]+):\s+(\S+):")
programs, steps, order = {}, {}, []
for line in open(sys.argv[1]):
    m = line_re.match(line)
    if not m:
        continue
    tid, tgid, ts, event = int(m.group(1)), int(m.group(2)), float(m.group(3)), m.group(4)
    if event == "sched_process_exec":
        name = re.search(r"filename=(\S+)", line).group(1)
        if any(os.path.samefile(name, p) for p in sys.argv[2:] if os.path.exists(name)):
            programs[tgid] = (name, ts)
            steps[tgid] = {}
        continue
    if tgid not in programs:
        continue
    step = event.split(":")[-1].replace("__return", "")
    if tid != tgid and step.startswith("fc_"):
        step = "thread_" + step
    if step not in order:
        order.append(step)  # steps a program never reaches are left out
    steps[tgid].setdefault(step, (ts - programs[tgid][1]) * 1000)
by_program = {}
for tgid, (name, _) in programs.items():
    by_program.setdefault(name, []).append(steps[tgid])
for name, runs in by_program.items():
    print(f"{name}  ({len(runs)} runs, median ms from exec)")
    medians = {}
    for step in order:
        times = [r[step] for r in runs if step in r]
        if len(times) * 2 >= len(runs):
            medians[step] = statistics.median(times)
    for step, ms in sorted(medians.items(), key=lambda kv: kv[1]):
        print(f"  {step:<20} {ms:7.2f}")
PY
