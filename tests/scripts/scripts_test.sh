#!/usr/bin/env bash
# scripts/bench and scripts/run, each copied into a tree of its own where
# scripts/bootstrap, cmake and the programs are stubs that log their calls:
# what each script builds, shows and runs, without building anything.
# usage: scripts_test.sh <source tree>
set -euo pipefail

source_tree=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A tree with the one script, stubs for what it calls, and a cmake on PATH
# that logs its arguments and fails the build of any target in $FAIL_TARGET.
tree() {
  local dir=$work/$1
  mkdir -p "$dir/scripts" "$dir/bin" "$dir/build/release/cmd/service" "$dir/build/release/cmd/desktop"
  cp "$source_tree/scripts/$1" "$dir/scripts/$1"
  printf '#!/bin/sh\necho bootstrap >>"%s/log"\n' "$dir" >"$dir/scripts/bootstrap"
  cat >"$dir/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"$dir/log"
case " \$* " in *" --target \${FAIL_TARGET:-none} "*) echo "error: \${FAIL_TARGET} did not build" >&2; exit 2 ;; esac
exit 0
STUB
  printf '#!/bin/sh\necho "run service/velmora-service" >>"%s/log"\n' "$dir" \
    >"$dir/build/release/cmd/service/velmora-service"
  # The program gives the service, started in the background, a moment to
  # log its start before the script ends and stops it.
  cat >"$dir/build/release/cmd/desktop/velmora-desktop" <<STUB
#!/bin/sh
for _ in \$(seq 50); do grep -q "^run service" "$dir/log" && break; sleep 0.1; done
echo "run desktop/velmora-desktop" >>"$dir/log"
STUB
  chmod +x "$dir/scripts/"* "$dir/bin/cmake" "$dir"/build/release/cmd/*/*
  : >"$dir/log"
  echo "$dir"
}

# scripts/bench --help: the usage and every benchmark's name, nothing built.
dir=$(tree bench)
if ! out=$(PATH="$dir/bin:$PATH" "$dir/scripts/bench" --help 2>&1); then
  fail "bench --help exits with an error: $out"
fi
for name in bench_wire client_bench decode_limits_bench findings_bench directory_filter_bench \
  startup service; do
  grep -q "^  $name " <<<"$out" || fail "bench --help does not name $name: $out"
done
[ ! -s "$dir/log" ] || fail "bench --help ran $(tr '\n' ';' <"$dir/log")"

# A name that matches no benchmark: an error with the list, before building.
: >"$dir/log"
if out=$(PATH="$dir/bin:$PATH" "$dir/scripts/bench" nosuchbench 2>&1); then
  fail "bench nosuchbench exits with success"
fi
grep -q "nosuchbench" <<<"$out" || fail "bench nosuchbench does not name what it was asked: $out"
grep -q "^  decode_limits_bench " <<<"$out" || fail "bench nosuchbench does not list the names: $out"
[ ! -s "$dir/log" ] || fail "bench nosuchbench ran $(tr '\n' ';' <"$dir/log")"

# scripts/run with a service that does not build: the build's words show and
# the script fails without starting anything.
dir=$(tree run)
if out=$(FAIL_TARGET=velmora-service PATH="$dir/bin:$PATH" "$dir/scripts/run" 2>&1); then
  fail "run exits with success although the service did not build"
fi
grep -q "error: velmora-service did not build" <<<"$out" || fail "run hides the failed build: $out"
! grep -q "^run " "$dir/log" || fail "run started $(grep '^run ' "$dir/log" | tr '\n' ';')"

# ... and with both built: the service, then the program.
: >"$dir/log"
PATH="$dir/bin:$PATH" "$dir/scripts/run" >/dev/null 2>&1 || fail "run fails with everything built"
grep -q "^run service/velmora-service" "$dir/log" || fail "run did not start the service"
grep -q "^run desktop/velmora-desktop" "$dir/log" || fail "run did not start the program"

[ "$failures" -eq 0 ] || exit 1
echo "scripts: all checks passed"
