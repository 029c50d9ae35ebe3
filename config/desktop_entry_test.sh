#!/usr/bin/env bash
# The desktop entry as `cmake --install` lays it out: the component "desktop" installed into a
# scratch prefix must give a .desktop file that desktop-file-validate accepts, that starts the
# program by the name it is installed under, names the window class the program sets, and an
# icon that the hicolor theme holds at every size (PNG files of that size, and the vector one).
#
#   desktop_entry_test.sh <build folder> <program file name>
set -euo pipefail
build=$1
program=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --component desktop --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/dev.orlimet.fenroclient.desktop
[ -f "$entry" ] || fail "no $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"

key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Type)" = Application ] || fail "Type is '$(key Type)'"
[ "$(key Name)" = FenroClient ] || fail "Name is '$(key Name)'"
[ "$(key Exec)" = "$program" ] || fail "Exec is '$(key Exec)', the program is installed as '$program'"
[ "$(key StartupWMClass)" = FenroClient ] || fail "StartupWMClass is '$(key StartupWMClass)'"
icon=$(key Icon)
[ "$icon" = "$(basename "$entry" .desktop)" ] || fail "Icon '$icon' is not the entry's own name"

# Width and height from the PNG's header chunk (bytes 16..23, big-endian).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1 * 16777216 + $2 * 65536 + $3 * 256 + $4) "x" ($5 * 16777216 + $6 * 65536 + $7 * 256 + $8) }'; }
for size in 32 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no $png"
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG file"
  [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
done
svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
grep -q "<svg" "$svg" || fail "no vector icon at $svg"
echo "desktop entry, $icon at 32, 128, 256 and scalable: fine"
