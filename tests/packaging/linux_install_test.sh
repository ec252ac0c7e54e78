#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a Linux desktop
# needs to list the program in its launcher and its software centre: the
# program, a valid desktop entry, the icon in the hicolor theme at every size
# and valid AppStream metadata, all under the application ID.
# usage: linux_install_test.sh <cmake> <build dir> <desktop-file-validate> <icon.png> <appstreamcli>
set -euo pipefail

cmake=$1 build=$2 validate=$3 icon=$4 appstreamcli=$5
app_id=local.velmora.client
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
echo "installed:"
(cd "$prefix" && find . -type f | sort | sed 's|^\./|  |')

sizes=(16 32 48 64 128 256)
expected=("bin/velmora-desktop" "share/applications/$app_id.desktop"
  "share/metainfo/$app_id.metainfo.xml")
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# Nothing else of ours lands in the launcher's directories.
others=$(cd "$prefix" && find share/applications share/icons -type f 2>/dev/null | sort |
  { grep -vxF -f <(printf '%s\n' "${expected[@]}") || true; })
[ -z "$others" ] || fail "unexpected files: $others"

[ -x "$prefix/bin/velmora-desktop" ] || fail "bin/velmora-desktop is not executable"

entry=$prefix/share/applications/$app_id.desktop
if [ -f "$entry" ]; then
  "$validate" "$entry" || fail "desktop-file-validate rejects $entry"
  value() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(value Type)" = Application ] || fail "Type=$(value Type)"
  [ "$(value Name)" = Velmora ] || fail "Name=$(value Name)"
  [ -n "$(value Comment)" ] || fail "no Comment"
  [ "$(value Icon)" = "$app_id" ] || fail "Icon=$(value Icon), want the installed icon's name $app_id"
  # Exec names the installed program, which a launcher finds on PATH.
  exec_name=$(value Exec | cut -d' ' -f1)
  [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
  case ";$(value Categories)" in
    *";Network;"*) ;;
    *) fail "Categories=$(value Categories) lacks Network" ;;
  esac
  [ -n "$(value StartupWMClass)" ] || fail "no StartupWMClass"
fi

# Each theme image has the size of its directory; the 256 px one is icon.png itself.
for size in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png
  [ -f "$png" ] || continue
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x$size" ] || fail "${size}x$size/apps/$app_id.png is $dims"
done
cmp -s "$icon" "$prefix/share/icons/hicolor/256x256/apps/$app_id.png" ||
  fail "the 256 px theme icon differs from $icon"

# The metadata validates without the network and names the installed entry.
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
if [ -f "$metainfo" ]; then
  "$appstreamcli" validate --no-net --pedantic "$metainfo" ||
    fail "appstreamcli validate rejects $metainfo"
  grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
  grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $app_id.desktop"
  grep -qF "<binary>velmora-desktop</binary>" "$metainfo" || fail "the metadata names no binary"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
