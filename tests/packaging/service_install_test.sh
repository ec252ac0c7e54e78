#!/usr/bin/env bash
# Installs the service into a temporary prefix and checks what ships with it:
# the program, and a man page that renders without warnings and names every
# option that --help lists.
# usage: service_install_test.sh <cmake> <build dir> <groff>
set -euo pipefail

cmake=$1 build=$2 groff=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" --component Service >/dev/null
bin=$prefix/bin/velmora-service
man=$prefix/share/man/man1/velmora-service.1
for f in "$bin" "$man"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$bin" ] || fail "bin/velmora-service is not executable"
[ "$failures" -eq 0 ] || exit 1

warnings=$("$groff" -man -ww -z "$man" 2>&1) || fail "groff failed on the man page"
[ -z "$warnings" ] || fail "groff warns: $warnings"

page=$("$groff" -man -Tutf8 -P-cbou "$man" 2>/dev/null | sed 's/\xe2\x80\x90/-/g')
options=$("$bin" --help | grep -oE '(^| )--[a-z][a-z-]*' | tr -d ' ' | sort -u)
[ "$(wc -l <<<"$options")" -gt 20 ] || fail "--help lists only: $options"
for option in $options; do
  grep -qF -- "$option" <<<"$page" || fail "the man page does not name $option"
done
for word in VELMORA_SERVICE_TOKEN NOTIFY_SOCKET SIGTERM /etc/default/velmora-service; do
  grep -qF -- "$word" <<<"$page" || fail "the man page does not name $word"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
