#!/usr/bin/env bash
# sheet_install.sh BUILD SOURCE - an installed tree (DESTDIR) holds every file with its uninstall
# list; the xscreensaver XML parses and names only options the program accepts, the seven
# settings among them; the desktop entry and man page are sound; the installed program shows
# its sheet, a key press changes a setting, and the close button stores it.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# GTK keeps caches for the life of the process; the sanitizer build must not call them leaks.
export ASAN_OPTIONS=detect_leaks=0

DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >"$tmp/install.log"
usr=$tmp/root/usr
halcyra=$usr/bin/halcyra

# Every file, where xscreensaver and the lockers look for it.
module=$(find "$usr/lib" -name libhalcyra-sheet.so | head -n 1)
[ -n "$module" ] || fail "no sheet module under $usr/lib"
video=$(find "$usr/lib" -name libhalcyra-video.so | head -n 1)
[ -n "$video" ] || fail "no video module under $usr/lib"
for f in bin/halcyra bin/halcyra-pack libexec/xscreensaver/halcyra share/halcyra/media.dat \
         share/halcyra/ConfigureSheet.ui share/xscreensaver/config/halcyra.xml \
         share/applications/screensavers/halcyra.desktop share/man/man6/halcyra.6 \
         share/man/man1/halcyra-pack.1; do
  [ -f "$usr/$f" ] || fail "missing $f"
done
[ "$(readlink -f "$usr/libexec/xscreensaver/halcyra")" = "$(readlink -f "$halcyra")" ] ||
  fail "the hack is not the program"
[ -x "$usr/libexec/xscreensaver/halcyra" ] || fail "the hack is not executable"
# The uninstall list names every installed file, the link included.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] || fail "no install_manifest.txt"
while read -r f; do
  [ -e "$tmp/root$f" ] || [ -L "$tmp/root$f" ] || fail "manifest lists $f, which is not installed"
done <"$manifest"
(cd "$tmp/root" && find . ! -type d | sed 's/^\.//') | sort >"$tmp/installed"
sort "$manifest" >"$tmp/listed"
diff -u "$tmp/listed" "$tmp/installed" >&2 || fail "installed files missing from the manifest"

# The installed program finds its video module for a clip, and only then needs it.
"$halcyra" --offscreen --pack "$usr/share/halcyra/media.dat" --frames 3 --size 64x36 --video "$tmp/clip.mp4" \
  2>"$tmp/err" || fail "the installed program wrote no clip: $(cat "$tmp/err")"
[ -s "$tmp/clip.mp4" ] || fail "the installed program's clip is empty"
HALCYRA_VIDEO_MODULE=$tmp/none.so "$halcyra" --offscreen --pack "$usr/share/halcyra/media.dat" --frames 3 \
  --size 64x36 --video "$tmp/none.mp4" 2>"$tmp/err" && fail "a clip without the video module succeeded"
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q 'not installed: install the package halcyra-video' "$tmp/err" ||
  fail "no video module: '$(cat "$tmp/err")'"
HALCYRA_VIDEO_MODULE=$tmp/none.so "$halcyra" --offscreen --pack "$usr/share/halcyra/media.dat" --frames 1 \
  --size 64x36 --output "$tmp" 2>"$tmp/err" || fail "frames need the video module: $(cat "$tmp/err")"

# The XML: well formed, a screensaver element, and every option it passes accepted by the program.
xml=$usr/share/xscreensaver/config/halcyra.xml
xmllint --noout "$xml" || fail "halcyra.xml does not parse"
[ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = halcyra ] || fail "screensaver name"
xmllint --xpath '//@arg | //@arg-set | //@arg-unset' "$xml" |
  grep -o '"[^"]*"' | tr -d '"' >"$tmp/args"
sed 's/ .*//' "$tmp/args" | sort -u >"$tmp/options"
expected=$(printf '%s\n' --day-map --night-map --photo-folder -fps -idle-minutes -no-captions -no-photos \
  -no-sound -no-visits -root -same -span -speed -true-sky -volume -world | sort)
[ "$(cat "$tmp/options")" = "$expected" ] ||
  fail "halcyra.xml options: $(tr '\n' ' ' <"$tmp/options"), expected: $(echo $expected)"
"$halcyra" --help >"$tmp/help" 2>&1 || fail "halcyra --help failed"
"$halcyra" -no-such-option --version >/dev/null 2>&1 && fail "an unknown option was accepted"
# The value where the % stands: both ends of a number's range, an existing path for a file.
values_for() {
  local i
  for i in $(seq "$(xmllint --xpath 'count(//number)' "$xml")"); do
    if [ "$(xmllint --xpath "string((//number)[$i]/@arg)" "$xml")" = "$1" ]; then
      xmllint --xpath "string((//number)[$i]/@low)" "$xml"; echo
      xmllint --xpath "string((//number)[$i]/@high)" "$xml"; echo
      return
    fi
  done
  case $1 in *%*) echo "$tmp" ;; *) echo none ;; esac
}
while read -r arg; do
  for value in $(values_for "$arg"); do
    # shellcheck disable=SC2086
    "$halcyra" ${arg//%/$value} --version >/dev/null 2>"$tmp/err" ||
      fail "halcyra rejects '${arg//%/$value}' from halcyra.xml: $(cat "$tmp/err")"
  done
  grep -qE -- "(^|[[:space:]])${arg%% *}([[:space:],]|$)" "$tmp/help" ||
    fail "halcyra --help does not list ${arg%% *}"
done <"$tmp/args"

# The desktop entry: a screen saver that runs the program into the locker's window.
desktop=$usr/share/applications/screensavers/halcyra.desktop
grep -qx '\[Desktop Entry\]' "$desktop" || fail "desktop entry header"
grep -qx 'Type=Application' "$desktop" || fail "desktop entry type"
grep -qE '^Categories=(.*;)?Screensaver;' "$desktop" || fail "desktop entry category"
# Valid for the lockers that read it (a reserved category needs OnlyShowIn); hints are advice.
validate=$(desktop-file-validate "$desktop" 2>&1 | grep -v ': hint: ' || true)
[ -z "$validate" ] || fail "desktop-file-validate: $validate"
grep -qE '^OnlyShowIn=(.*;)?MATE;' "$desktop" || fail "the desktop entry is not shown in MATE's locker"
grep -q '^NoDisplay=true' "$desktop" && fail "the lockers leave out a desktop entry with NoDisplay"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "${exec_line%% *}" = halcyra ] || fail "desktop entry runs '$exec_line'"
# shellcheck disable=SC2086
"$halcyra" ${exec_line#halcyra} --version >/dev/null 2>&1 || fail "halcyra rejects '$exec_line'"

# The idle watch: a user unit and an autostart entry that run the installed program's watcher,
# neither where anything would start it for a user who did not ask.
unit=$usr/lib/systemd/user/halcyra-idle.service
autostart=$usr/share/halcyra/halcyra-idle.desktop
[ -f "$unit" ] && [ -f "$autostart" ] || fail "no idle watch unit or autostart entry"
# The unit names the configured prefix's program (/usr in the package, /usr/local here).
grep -qE '^ExecStart=/usr(/local)?/bin/halcyra --idle-watch$' "$unit" || fail "the unit runs $(grep ExecStart "$unit")"
grep -qx 'Exec=halcyra --idle-watch' "$autostart" || fail "the autostart entry runs $(grep Exec= "$autostart")"
validate=$(desktop-file-validate "$autostart" 2>&1 | grep -v ': hint: ' || true)
[ -z "$validate" ] || fail "desktop-file-validate: $validate"
[ ! -e "$tmp/root/etc" ] || fail "something installed under /etc: $(find "$tmp/root/etc" | head -n 3)"

# The man pages: no groff warnings, paths filled in, every option documented.
man=$usr/share/man/man6/halcyra.6
for page in "$man" "$usr/share/man/man1/halcyra-pack.1"; do
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  grep -q '@' "$page" && fail "unfilled placeholder in $page"
done
groff -man -Tutf8 -P-cbou "$man" 2>/dev/null | sed 's/‐/-/g' >"$tmp/man.txt"
while read -r option; do
  grep -qF -- "$option" "$tmp/man.txt" || fail "the man page does not document $option"
done <"$tmp/options"
grep -qF -- '--configure' "$tmp/man.txt" || fail "the man page does not document --configure"

# The installed program's sheet, on a private X server, driven by keys as a user would.
mkdir -p "$tmp/home" "$tmp/config"
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
display=
for _ in 1 2; do
  read -r -t 20 line <&3 || fail "Xvfb did not start"
  case $line in pid\ *) xvfb=${line#pid } ;; *) display=$line ;; esac
done
# No session bus: GIO would autolaunch one on the private X server, to outlive the test.
export DISPLAY=:$display HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=disabled:
store=$tmp/config/halcyra/halcyra.conf

env -u DISPLAY "$halcyra" --configure >/dev/null 2>"$tmp/err" && fail "--configure without a display succeeded"
grep -q 'display' "$tmp/err" || fail "no display: '$(cat "$tmp/err")'"
HALCYRA_SHEET_MODULE=$tmp/none.so "$halcyra" --configure 2>"$tmp/err" && fail "--configure without its module succeeded"
grep -q 'not installed' "$tmp/err" || fail "no module: '$(cat "$tmp/err")'"

# Each of the sheet's access keys (the letter after _) belongs to one control: a shared one only
# moves the focus between them.
keys=$(perl -0ne 'while (/<property name="label">[^<]*?_(\w)/g) { print lc($1), "\n" }' \
  "$usr/share/halcyra/ConfigureSheet.ui" | sort)
[ "$(wc -l <<<"$keys")" -ge 15 ] || fail "the sheet's access keys: $(echo $keys)"
[ -z "$(uniq -d <<<"$keys")" ] || fail "access keys shared by two controls: $(uniq -d <<<"$keys" | tr '\n' ' ')"

"$halcyra" --configure 2>"$tmp/sheet.err" &
sheet=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Halcyra Settings$' | head -n 1) ||
  fail "the sheet did not appear: $(cat "$tmp/sheet.err")"
[ -f "$store" ] && fail "opening the sheet stored something"
# Whole on a 1024x768 screen with a panel and a title bar: the buttons at its foot stay in reach.
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" -le 1000 ] && [ "$HEIGHT" -le 680 ] || fail "the sheet is ${WIDTH}x${HEIGHT}, more than 1000x680"
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers alt+p   # the sounds box, by its mnemonic
xdotool key --clearmodifiers alt+v   # the camera visits
xdotool key --clearmodifiers Return  # the close button has the focus
timeout 20 tail --pid="$sheet" -f /dev/null || fail "the sheet did not close"
wait "$sheet" || fail "halcyra --configure exited with $?: $(cat "$tmp/sheet.err")"
for kv in SoundVolume=50 EnableSounds=0 ShowTexts=1 ShowPhotos=1 ObserveSatellites=0 \
          AllScreensSame=0 CameraSpeed=50; do
  grep -qx "$kv" "$store" || fail "the store lacks $kv: $(cat "$store")"
done
# Long names of the user's own maps and photo folder are cut short, not let widen the sheet.
long=$tmp/$(printf 'a%.0s' $(seq 120))
mkdir -p "$long" && touch "$long/$(basename "$long").png"
printf '[Settings]\nPhotoFolder=%s\nDayMap=%s\nNightMap=%s\n' "$long" "$long/$(basename "$long").png" \
  "$long/$(basename "$long").png" >"$store"
"$halcyra" --configure 2>"$tmp/sheet.err" &
sheet=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Halcyra Settings$' | head -n 1) ||
  fail "the sheet did not appear with long names: $(cat "$tmp/sheet.err")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
kill "$sheet"; wait "$sheet" 2>/dev/null || true
[ "$WIDTH" -le 1000 ] && [ "$HEIGHT" -le 680 ] || fail "with long names the sheet is ${WIDTH}x${HEIGHT}, more than 1000x680"
echo "installed tree, XML, desktop entry, man page and sheet: ok"
