#!/usr/bin/env bash
# Starts the program under its own Xvfb and checks that its main window's X11
# WM_CLASS carries the StartupWMClass of the desktop entry, which is how a
# launcher on X11 ties the running window to the entry and its icon.
# The endpoint is one the program rejects before any network work.
# usage: window_class_test.sh <velmora-desktop> <desktop entry> <Xvfb> <xwininfo> <xprop>
set -euo pipefail

program=$1 entry=$2 xvfb=$3 xwininfo=$4 xprop=$5
for tool in "$program" "$xvfb" "$xwininfo" "$xprop"; do
  [ -x "$tool" ] || { echo "FAIL: missing $tool (scripts/bootstrap installs it)" >&2; exit 1; }
done
want=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$want" ] || { echo "FAIL: $entry has no StartupWMClass" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid="" program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display and writes its number once the server is up.
"$xvfb" -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
display=$(head -n1 "$work/display")
export DISPLAY=":$display"

mkdir -m 700 "$work/runtime"
env -u API_URL -u API_TOKEN -u VELMORA_API_TOKEN \
  VELMORA_API_URL="ftp://127.0.0.1/" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  "$program" &
program_pid=$!

# The program's mapped top-level window: the one whose _NET_WM_PID is ours.
window=""
for _ in $(seq 200); do
  for id in $("$xwininfo" -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
    pid=$("$xprop" -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
    if [ "$pid" = "$program_pid" ] && "$xwininfo" -id "$id" | grep -q 'Map State: IsViewable'; then
      window=$id
      break 2
    fi
  done
  kill -0 "$program_pid" 2>/dev/null || { echo "FAIL: the program ended before showing a window" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window of the program appeared within 20 s" >&2; exit 1; }

# WM_CLASS(STRING) = "<instance>", "<class>"
wm_class=$("$xprop" -id "$window" WM_CLASS)
instance=$(printf '%s\n' "$wm_class" | sed -n 's/.* = "\([^"]*\)", "\([^"]*\)"$/\1/p')
class=$(printf '%s\n' "$wm_class" | sed -n 's/.* = "\([^"]*\)", "\([^"]*\)"$/\2/p')
if [ "$want" != "$instance" ] && [ "$want" != "$class" ]; then
  echo "FAIL: StartupWMClass=$want but the window has $wm_class" >&2
  exit 1
fi
echo "window $window: $wm_class; StartupWMClass=$want"
