#!/usr/bin/env bash
# Compiles cmd/desktop/velmora.rc as the Windows build would, links it into a
# resource-only DLL (wrestool reads PE files only) and reads it back: the list
# of resources, the icon group and its six images, and the version record.
# usage: windows_resources_test.sh <velmora.rc> <windres> <ld> <wrestool> <icotool>
set -euo pipefail

rc=$1 windres=$2 ld=$3 wrestool=$4 icotool=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Little-endian unsigned integers of a file: u16|u32 <file> <offset>
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' \n'; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' \n'; }
hexbytes() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }

"$windres" --preprocessor=cpp -O coff -I "$(dirname "$rc")" -i "$rc" -o "$work/res.o"
"$ld" --dll -e 0 -o "$work/res.dll" "$work/res.o"
dll=$work/res.dll

# 1. Exactly these resources: six icons, icon group 100 and the version record,
#    all U.S. English; in particular no manifest (type 24).
listing=$("$wrestool" -l "$dll" | sed 's/ \[.*//')
expected="--type=3 --name=1 --language=1033
--type=3 --name=2 --language=1033
--type=3 --name=3 --language=1033
--type=3 --name=4 --language=1033
--type=3 --name=5 --language=1033
--type=3 --name=6 --language=1033
--type=14 --name=100 --language=1033
--type=16 --name=1 --language=1033"
[ "$listing" = "$expected" ] || fail "resource list:"$'\n'"$listing"$'\n'"want:"$'\n'"$expected"

# 2. The group directory: six entries naming icons 1..6 with their sizes.
sizes=(16 32 48 64 128 256)
"$wrestool" -x --raw -t 14 -n 100 "$dll" > "$work/group"
if [ "$(stat -c %s "$work/group")" -lt $((6 + 6 * 14)) ]; then
  fail "no icon group 100 with six entries"
  exit 1
fi
[ "$(u16 "$work/group" 2)" = 1 ] || fail "group type is not icon"
[ "$(u16 "$work/group" 4)" = 6 ] || fail "group holds $(u16 "$work/group" 4) images, want 6"
for i in 1 2 3 4 5 6; do
  size=${sizes[$((i - 1))]}
  entry=$((6 + 14 * (i - 1)))
  stored=$((size % 256))  # 256 is stored as 0
  width=$(od -An -tu1 -j "$entry" -N1 "$work/group" | tr -d ' ')
  height=$(od -An -tu1 -j "$((entry + 1))" -N1 "$work/group" | tr -d ' ')
  if [ "$width" != "$stored" ] || [ "$height" != "$stored" ]; then
    fail "group entry $i is ${width}x$height, want $stored (${size} px)"
  fi
  [ "$(u16 "$work/group" $((entry + 6)))" = 32 ] || fail "group entry $i is not 32 bits per pixel"
  [ "$(u16 "$work/group" $((entry + 12)))" = "$i" ] || fail "group entry $i names icon $(u16 "$work/group" $((entry + 12)))"

  # 3. The image itself: 16..128 px as a 32-bit bitmap (BITMAPINFOHEADER with
  #    twice the height for the mask), 256 px as a PNG, 8 bits per channel, RGBA.
  img=$work/icon$i
  "$wrestool" -x --raw -t 3 -n "$i" "$dll" > "$img"
  [ "$(stat -c %s "$img")" = "$(u32 "$work/group" $((entry + 8)))" ] ||
    fail "icon $i has $(stat -c %s "$img") bytes, group says $(u32 "$work/group" $((entry + 8)))"
  if [ "$size" -lt 256 ]; then
    [ "$(u32 "$img" 0)" = 40 ] || fail "icon $i is not a bitmap"
    if [ "$(u32 "$img" 4)" != "$size" ] || [ "$(u32 "$img" 8)" != $((2 * size)) ]; then
      fail "icon $i bitmap is $(u32 "$img" 4)x$(u32 "$img" 8), want ${size}x$((2 * size))"
    fi
    [ "$(u16 "$img" 14)" = 32 ] || fail "icon $i bitmap has $(u16 "$img" 14) bits per pixel"
    [ "$(u32 "$img" 16)" = 0 ] || fail "icon $i bitmap is compressed"
  else
    [ "$(hexbytes "$img" 0 8)" = 89504e470d0a1a0a ] || fail "icon $i is not a PNG"
    # IHDR: width, height (big-endian), bit depth, colour type
    [ "$(hexbytes "$img" 16 10)" = 00000100000001000806 ] ||
      fail "icon $i PNG header $(hexbytes "$img" 16 10), want 256x256, depth 8, RGBA"
  fi
done

# The group also reads back as an .ico that icon tools accept.
"$wrestool" -x -t 14 -n 100 "$dll" -o "$work/group.ico"
ico_sizes=$("$icotool" -l "$work/group.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32.*/\1x\2/p' | tr '\n' ' ')
[ "$ico_sizes" = "16x16 32x32 48x48 64x64 128x128 256x256 " ] || fail "icotool lists: $ico_sizes"

# 4. Version record: the fixed part (VS_FIXEDFILEINFO after the 40-byte header
#    "VS_VERSION_INFO") is 1.0.0.0 for file and product, every other field zero.
"$wrestool" -x --raw -t 16 -n 1 "$dll" > "$work/version"
fixed=$(od -An -tx4 -j 40 -N 52 "$work/version" | tr -s ' \n' ' ')
want_fixed=" feef04bd 00010000 00010000 00000000 00010000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
[ "$fixed" = "$want_fixed" ] || fail "fixed version info:$fixed"$'\n'"want:$want_fixed"

# The string table and translation, decompiled to resource-script text.
"$windres" -J coff -i "$work/res.o" -O rc -o "$work/decompiled.rc"
strings=$(sed -n '/Type: version/,$p' "$work/decompiled.rc" | grep -E 'BLOCK|VALUE' | sed 's/^ *//')
want_strings='BLOCK "StringFileInfo"
BLOCK "040904E4"
VALUE "FileDescription", "Velmora - Professional DNS & Network Diagnostics"
VALUE "FileVersion", "1.0.0"
VALUE "InternalName", "velmora-desktop"
VALUE "OriginalFilename", "velmora-desktop.exe"
VALUE "ProductName", "Velmora"
VALUE "ProductVersion", "1.0.0"
BLOCK "VarFileInfo"
VALUE "Translation", 0x409, 1252'
[ "$strings" = "$want_strings" ] || fail "version strings:"$'\n'"$strings"$'\n'"want:"$'\n'"$want_strings"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "velmora.rc: icon group 100 (1033) with 6 images, version record 1.0.0.0, no manifest"
