#!/usr/bin/env python3
"""Prints each benchmark figure beside its peer measured in the same run.

Usage: bench/ratios.py RESULTS_DIR

RESULTS_DIR holds the JSON of the benchmark programs (<program>.json, as
--benchmark_out writes it). Each row of FIGURES names a figure, its peer
and its goal; a row whose figures are missing from the run is left out.
The ratio is the figure's median over the peer's median. A program may
instead leave rates (higher is better: {"rates": {name: per second}}) or
times ({"times_ms": {name: ms}}), as the service benchmarks do; RATES holds
the rows of rates, and SPEEDS the rows of times compared as speeds (the
peer's time over the figure's), both with a least ratio as their goal.
"""

import json
import os
import re
import sys

# (figure, program, benchmark name, peer, peer's benchmark name, goal, goal
# on the figure in ms or None, goal on the ratio or None)
FIGURES = [
    ("report decode, 10 MB, into records", "bench_wire", "BM_Ours_ReportDetail",
     "simdjson DOM", "BM_Simdjson_DOM", "<= 1x", None, 1.0),
    ("report decode, 10 MB, into records", "bench_wire", "BM_Ours_ReportDetail",
     "RapidJSON DOM", "BM_RapidJSON_DOM", "", None, None),
    ("report decode, 10 MB, into records", "bench_wire", "BM_Ours_ReportDetail",
     "simdjson DOM, new parser", "BM_Simdjson_DOM_NewParser", "", None, None),
    ("reply reader, 16 KiB chunks", "bench_wire", "BM_Ours_ReplyReader16K",
     "simdjson DOM", "BM_Simdjson_DOM", "", None, None),
    ("findings view, 1,000 cards", "findings_bench", "BM_Findings_Paint/1000",
     "1,000 plain labels", "BM_Baseline_Labels_Paint/1000", "<= 200 ms", 200, None),
] + [
    (f"findings view, 1,000 {kind} cards", "findings_bench",
     f"BM_FindingsOfKind_Paint/{kind}/1000", "1,000 plain labels",
     "BM_Baseline_Labels_Paint/1000", "<= 200 ms", 200, None)
    for kind in ("pass", "fail", "warn", "info", "skip")
] + [
    ("directory keystroke, 50 tools", "directory_filter_bench", "BM_FilterKeystroke/50",
     "50 plain labels", "BM_BaselinePlainLabels/50", "<= 8 ms", 8, None),
    ("directory keystroke, 1,000 tools", "directory_filter_bench", "BM_FilterKeystroke/1000",
     "1,000 plain labels", "BM_BaselinePlainLabels/1000", "<= 160 ms", 160, None),
    ("start to window mapped", "startup_bench", "Startup/velmora_desktop",
     "minimal Qt window", "Startup/baseline_window", "<= 1.5x", None, 1.5),
    ("start to window mapped", "startup_bench", "Startup/velmora_desktop",
     "window with two labels", "Startup/baseline_text_window", "", None, None),
    ("report list ?limit=50, memory, 10k kept", "service_list", "List/memory/10000",
     "memory, 1k kept", "List/memory/1000", "flat (<= 1.25x)", None, 1.25),
    ("report list ?limit=50, memory, 10k kept", "service_list", "List/memory/10000",
     "SQLite, 10k kept", "List/sqlite/10000", "< 1x", None, 1.0),
]

# (figure, program, name, peer, peer's name, goal, least speed ratio or None)
SPEEDS = [
    ("event stream, 100,000 events", "client_bench", "StreamEvents",
     "libcurl + line split", "CurlLineSplit", ">= 0.4x", 0.4),
    ("event stream, 100,000 events", "client_bench", "StreamEvents",
     "libcurl transfer alone", "CurlTransfer", "", None),
]

# (figure, program, name, peer, peer's name, goal, least ratio or None)
RATES = [
    ("health req/s, wrk -t4 -c64, log off", "service_http", "Health/log_off",
     "nginx, same bytes, no log", "Health/nginx", ">= 0.8x", 0.8),
    ("health req/s, wrk -t4 -c64, log on", "service_http", "Health/log_on",
     "nginx, same bytes, no log", "Health/nginx", "", None),
    ("reports/s, SQLite store", "service_store", "Store/sqlite",
     "memory store", "Store/memory", ">= 0.5x", 0.5),
    ("reports/s, PostgreSQL, 4 instances", "service_store", "Store/postgresql_4",
     "PostgreSQL, 1 instance", "Store/postgresql_1", ">= 3x", 3.0),
    ("reports/s, PostgreSQL, 2 instances", "service_store", "Store/postgresql_2",
     "PostgreSQL, 1 instance", "Store/postgresql_1", "", None),
]

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def duration(ms):
    return f"{ms * 1000:.0f} µs" if ms < 1 else f"{ms:.1f} ms"


def medians(results_dir):
    """{(program, benchmark name without its run options): median in ms, or
    a rate per second}"""
    out = {}
    for entry in sorted(os.listdir(results_dir)):
        if not entry.endswith(".json"):
            continue
        program = entry[:-len(".json")]
        with open(os.path.join(results_dir, entry)) as f:
            try:
                data = json.load(f)
            except json.JSONDecodeError:
                continue
        for kind in ("rates", "times_ms"):
            for name, value in data.get(kind, {}).items():
                out[(program, name)] = value
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name") != "median":
                continue
            # Run options and the aggregate's suffix are not part of the name.
            name = re.sub(r"_median$", "", b["name"])
            name = "/".join(p for p in name.split("/")
                            if not re.match(r"^(iterations|repeats|real_time|manual_time"
                                            r"|min_time|threads):?", p))
            out[(program, name)] = b["real_time"] * UNIT_MS[b.get("time_unit", "ns")]
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    m = medians(sys.argv[1])
    # Builds given to startup_bench with --compare, beside the same peer.
    compared = sorted(name for program, name in m
                      if program == "startup_bench" and name.startswith("Startup/compared_"))
    figures = FIGURES + [
        (f"start to window mapped, {name.split('/')[1]}", "startup_bench", name,
         "minimal Qt window", "Startup/baseline_window", "<= 1.5x", None, 1.5)
        for name in compared]
    rows = []
    for figure, program, name, peer, peer_name, goal, goal_ms, goal_ratio in figures:
        value, base = m.get((program, name)), m.get((program, peer_name))
        if value is None or base is None or base <= 0:
            continue
        ratio = value / base
        met = ""
        if goal_ms is not None:
            met = "met" if value <= goal_ms else "NOT met"
        elif goal_ratio is not None:
            met = "met" if ratio <= goal_ratio else "NOT met"
        rows.append((figure, duration(value), peer, duration(base), f"{ratio:.2f}x",
                     f"{goal} {met}".strip()))
    # Speeds: the peer's time over the figure's; rates: the figure's over the peer's.
    least_rows = [(row, True) for row in SPEEDS] + [(row, False) for row in RATES]
    for (figure, program, name, peer, peer_name, goal, least), is_time in least_rows:
        value, base = m.get((program, name)), m.get((program, peer_name))
        if value is None or base is None or min(value, base) <= 0:
            continue
        ratio = base / value if is_time else value / base
        met = "" if least is None else ("met" if ratio >= least else "NOT met")
        shown = (duration(value), duration(base)) if is_time else (f"{value:.0f}/s", f"{base:.0f}/s")
        rows.append((figure, shown[0], peer, shown[1],
                     f"{ratio:.2f}x speed" if is_time else f"{ratio:.2f}x", f"{goal} {met}".strip()))
    if not rows:
        return
    head = ("figure", "median", "peer (same run)", "peer median", "ratio", "goal")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    for r in [head] + rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())


if __name__ == "__main__":
    main()
