#!/usr/bin/env bash
# Builds the Debian packages from an existing build tree (debian/rules'
# VELMORA_BUILD_TREE: its install rules fill the packages, nothing is compiled
# again), lints them, installs them with apt-get as an administrator would,
# checks where their files land and that the programs, the desktop entry, the
# AppStream metadata and the systemd units are sound, then purges them and
# checks that nothing of them is left.
# Needs root (apt-get, dpkg); exits 77 (skipped) without it, or when one of
# the packages is installed already (this test would remove it). Runs on one
# machine wait for each other.
# usage: deb_test.sh <source dir> <build dir>
set -euo pipefail

source_dir=$1 build=$2
packages=(velmora-desktop velmora velmora-service)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; }
# Any state but "not installed" at all: config-files left behind counts.
known() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qvx not-installed; }

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing packages needs root"
  exit 77
fi
for tool in dpkg-buildpackage lintian apt-get systemd-analyze desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done
# One run at a time on a machine: runs from other build trees wait here
# rather than install and purge the same packages under each other.
exec 9>/run/lock/velmora-package-test.lock
flock -w 300 9 || { echo "FAIL: another run of this test holds the lock" >&2; exit 1; }
for p in "${packages[@]}"; do
  if known "$p"; then
    echo "SKIP: $p is installed already; this test would purge it"
    exit 77
  fi
done

work=$(mktemp -d)
# /var/lib/private: where systemd keeps the state of DynamicUser units; made
# by this test on a machine that has none, then removed again.
made_private=0
# The postinst applies the package's ping group range; the value of before
# comes back (scripts/test's namespace has a range of its own).
ping_range=$(sysctl -n net.ipv4.ping_group_range 2>/dev/null | tr -s '\t' ' ' || true)
cleanup() {
  apt-get purge -y -qq -o DPkg::Lock::Timeout=120 "${packages[@]}" >/dev/null 2>&1 || true
  if [ -n "$ping_range" ]; then sysctl -qw net.ipv4.ping_group_range="$ping_range" || true; fi
  if [ "$made_private" -eq 1 ]; then rm -rf /var/lib/private; fi
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg-buildpackage writes the packages beside the source folder: a folder
# of the test's own that holds only debian/.
mkdir "$work/velmora"
cp -r "$source_dir/debian" "$work/velmora/"
started=$(date +%s%N)
if ! (cd "$work/velmora" && VELMORA_BUILD_TREE=$build DEB_BUILD_OPTIONS="nocheck noddebs" \
  dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1); then
  cat "$work/build.log" >&2
  echo "FAIL: dpkg-buildpackage" >&2
  exit 1
fi
echo "built the packages in $((($(date +%s%N) - started) / 1000000)) ms"
debs=()
for p in "${packages[@]}"; do
  deb=$(echo "$work/${p}_"*.deb)
  [ -f "$deb" ] || { fail "no package $p"; continue; }
  debs+=("$deb")
done
[ ${#debs[@]} -eq 3 ] || exit 1

lint=0
lintian --fail-on error,warning --display-info "$work"/velmora_*.changes >"$work/lintian.log" 2>&1 ||
  lint=$?
echo "lintian:"
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/  /' || true
[ "$lint" -eq 0 ] || fail "lintian reports errors or warnings"

# Nobody may open ICMP sockets before the install (this test runs alone).
sysctl -qw net.ipv4.ping_group_range="1 0" || true

# The packages' dependencies are on the machine (scripts/bootstrap), so apt
# needs no network. Without systemd as PID 1 the postinst starts no unit.
if ! apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 \
  "${debs[@]}" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: apt-get install" >&2
  exit 1
fi
for p in "${packages[@]}"; do
  installed "$p" || fail "$p is not installed"
done
[ "$(sysctl -n net.ipv4.ping_group_range | tr -s '\t' ' ')" = "0 2147483647" ] ||
  fail "the install did not apply the ping group range"

# Where the files land: each expected file, and nothing outside the FHS
# places a Debian package may use.
files() { dpkg-query -L "$1" | while read -r f; do [ -d "$f" ] || echo "$f"; done; }
expect_files() {  # expect_files PACKAGE FILE...
  local p=$1 f list
  shift
  list=$(files "$p")
  for f in "$@"; do
    grep -qxF "$f" <<<"$list" || fail "$p does not install $f"
    [ -e "$f" ] || fail "$f is missing after the install of $p"
  done
  while read -r f; do
    case "$f" in
      /usr/bin/* | /usr/share/* | /usr/lib/sysctl.d/* | /lib/systemd/system/* | /etc/default/*) ;;
      *) fail "$p installs $f outside the places it should use" ;;
    esac
  done <<<"$list"
}
app_id=local.velmora.client
icons=()
for size in 16 32 48 64 128 256; do icons+=("/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"); done
expect_files velmora-desktop /usr/bin/velmora-desktop /usr/share/applications/$app_id.desktop \
  /usr/share/metainfo/$app_id.metainfo.xml /usr/share/man/man1/velmora-desktop.1.gz \
  /usr/share/doc/velmora-desktop/copyright "${icons[@]}"
expect_files velmora /usr/bin/velmora /usr/share/man/man1/velmora.1.gz \
  /usr/share/bash-completion/completions/velmora /usr/share/zsh/site-functions/_velmora \
  /usr/share/doc/velmora/copyright
expect_files velmora-service /usr/bin/velmora-service /usr/share/man/man1/velmora-service.1.gz \
  /lib/systemd/system/velmora-service.service /lib/systemd/system/velmora-service@.service \
  /etc/default/velmora-service /usr/lib/sysctl.d/50-velmora-service.conf \
  /usr/share/doc/velmora-service/copyright
grep -qxF /etc/default/velmora-service < <(dpkg-query -W -f='${Conffiles}\n' velmora-service |
  awk '{print $1}') || fail "/etc/default/velmora-service is not a conffile"

for program in velmora-service velmora; do
  out=$("/usr/bin/$program" --help 2>&1) || fail "$program --help exits $?"
  grep -qi "^usage: $program" <<<"$out" || fail "$program --help prints no usage"
done
desktop-file-validate /usr/share/applications/$app_id.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml >/dev/null ||
  fail "appstreamcli validate"

# The units as installed: systemd-analyze verify finds nothing to say, and
# each scores an exposure of at most 2.0 ("OK").
for unit in velmora-service.service velmora-service@8082.service; do
  out=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify $unit exits $?"
  [ -z "$out" ] || fail "systemd-analyze verify $unit: $out"
done
for unit in velmora-service.service velmora-service@.service; do
  out=$(systemd-analyze security --offline=true --threshold=20 "/lib/systemd/system/$unit" 2>&1) ||
    fail "the exposure of $unit is above 2.0"
  echo "$unit: $(grep 'Overall exposure level' <<<"$out" | sed 's/.*: //')"
done
grep -q '^Type=notify$' /lib/systemd/system/velmora-service.service || fail "the unit is not Type=notify"

# The reports a run of the unit would have left (DynamicUser=yes keeps them
# under /var/lib/private, reached through /var/lib/velmora).
if [ ! -d /var/lib/private ]; then
  mkdir -m 700 /var/lib/private
  made_private=1
fi
for d in velmora velmora-8082; do
  mkdir -p /var/lib/private/$d
  touch /var/lib/private/$d/service.db
  ln -sfn private/$d /var/lib/$d
done
all_files=$(for p in "${packages[@]}"; do dpkg-query -L "$p"; done | sort -u)

if ! apt-get purge -y -qq -o DPkg::Lock::Timeout=120 "${packages[@]}" >"$work/purge.log" 2>&1; then
  cat "$work/purge.log" >&2
  fail "apt-get purge"
fi
for p in "${packages[@]}"; do
  known "$p" && fail "$p is still known to dpkg after the purge"
done
# Whatever is left is a folder that other packages use as well.
while read -r f; do
  [ "$f" != /. ] && { [ -e "$f" ] || [ -L "$f" ]; } || continue
  if [ ! -d "$f" ]; then
    fail "left after the purge: $f"
  elif [ -z "$(dpkg-query -S "$f" 2>/dev/null)" ]; then
    fail "left after the purge: the folder $f"
  fi
done <<<"$all_files"
for f in /var/lib/velmora /var/lib/private/velmora /var/lib/velmora-8082 /var/lib/private/velmora-8082 \
  /etc/default/velmora-service \
  /etc/systemd/system/multi-user.target.wants/velmora-service.service \
  /var/lib/systemd/deb-systemd-helper-enabled/velmora-service.service.dsh-also; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "left after the purge: $f"; fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "built, linted, installed, checked and purged: ${packages[*]}"
