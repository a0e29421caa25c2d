#!/usr/bin/env bash
# The halcyra program without a display: the command line (help, version, bad options), offscreen
# frames through the view, several displays spanning one picture or each showing the whole
# scene, a missing media pack, and a store that nothing touches.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
unset DISPLAY WAYLAND_DISPLAY

# Through a file: grep -q ends at its first match, and a longer help would then meet a closed pipe.
"$halcyra" --help >"$tmp/help" || fail "--help failed"
grep -q -- "--offscreen" "$tmp/help" || fail "--help does not list the modes"
"$halcyra" --version | grep -qx "halcyra [0-9][0-9.]*" || fail "--version"

# Bad options: one line on standard error, status 2.
bad_cases=(
  "--bogus" "-volume" "-volume 101" "-volume -1" "-volume x" "-speed 1000" "--window 0x5"
  "--window 12" "--layout 10x10" "--layout 10x10+0+0," "--layout 10x10+0+0,x" "--frames 0"
  "--size 3" "--time abc" "-window-id 0" "-window-id zz" "--window --offscreen" "stray"
  "--photo-folder" "--photo-folder $tmp/no-such-folder" "--photo-folder /etc/hostname"
  "--date" "--date 2027-02-29T00:00:00Z" "--date 2027-01-01" "--date 2027-01-01T00:00:00Z --window"
  "--day-map"
)
for bad in "${bad_cases[@]}"; do
  rc=0
  # shellcheck disable=SC2086
  "$halcyra" $bad --output "$tmp/bad" >"$tmp/out" 2>"$tmp/err" || rc=$?
  [ $rc -eq 2 ] || fail "'$bad' gave status $rc, not 2"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "'$bad' did not give exactly one line: $(cat "$tmp/err")"
  grep -q "^halcyra: " "$tmp/err" || fail "'$bad': message without the program's name"
  [ ! -e "$tmp/bad" ] || fail "'$bad' still drew frames"
done
rc=0
XSCREENSAVER_WINDOW=nonsense "$halcyra" -root 2>"$tmp/err" || rc=$?
[ $rc -eq 2 ] && grep -q XSCREENSAVER_WINDOW "$tmp/err" || fail "a bad XSCREENSAVER_WINDOW was accepted"

# Without a display every window mode says so in one line, with the way to draw offscreen, and
# draws nothing (no frames in the working folder).
mkdir "$tmp/cwd"
for mode in "" --window --preview -root; do
  rc=0
  (cd "$tmp/cwd" && env -u SDL_VIDEODRIVER "$halcyra" $mode >"$tmp/out" 2>"$tmp/nodisplay.err") || rc=$?
  [ $rc -eq 2 ] || fail "'halcyra $mode' without a display: status $rc, not 2"
  [ "$(grep -cv -e '^==' -e '^AddressSanitizer' "$tmp/nodisplay.err")" -eq 1 ] && [ ! -s "$tmp/out" ] ||
    fail "'halcyra $mode' without a display: not one line: $(cat "$tmp/out" "$tmp/nodisplay.err")"
  grep -q "^halcyra: no display.*--offscreen --output" "$tmp/nodisplay.err" ||
    fail "'halcyra $mode' without a display says: $(cat "$tmp/nodisplay.err")"
  [ -z "$(ls -A "$tmp/cwd")" ] || fail "'halcyra $mode' without a display wrote $(ls "$tmp/cwd")"
done

# A display named that nothing serves is no display either: SDL would fall back to drawing
# offscreen for nobody, until killed.
for named in DISPLAY=:97 WAYLAND_DISPLAY=halcyra-none-0; do
  rc=0
  (cd "$tmp/cwd" && env -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$tmp" "$named" timeout 20 "$halcyra" -no-sound \
    >"$tmp/out" 2>"$tmp/nodisplay.err") || rc=$?
  [ $rc -eq 2 ] || fail "'$named halcyra': status $rc, not 2: $(cat "$tmp/nodisplay.err")"
  [ "$(grep -cv -e '^==' -e '^AddressSanitizer' "$tmp/nodisplay.err")" -eq 1 ] &&
    grep -q "^halcyra: no .*${named#*=}" "$tmp/nodisplay.err" ||
    fail "'$named halcyra' says: $(cat "$tmp/nodisplay.err")"
done

# What scripts/run.sh draws without a display: the first minute past the opening fade, a picture
# every 5 s and a sheet of them.
(cd "$tmp/cwd" && "$halcyra" --offscreen --pack "$build/media.dat" --time 5 --every 5 --frames 12 --output halcyra-frames \
  --contact-sheet halcyra-frames/contact-sheet.png >"$tmp/out" 2>"$tmp/default.err") ||
  fail "the first minute offscreen failed: $(tail -n 30 "$tmp/default.err")"
[ "$(identify -format '%wx%h' "$tmp/cwd/halcyra-frames/frame_0000.png")" = 1280x720 ] || fail "default frame size"
[ -s "$tmp/cwd/halcyra-frames/frame_0011.png" ] && [ ! -e "$tmp/cwd/halcyra-frames/frame_0012.png" ] ||
  fail "not twelve pictures"
# Not the black opening: the first picture (5 s) has a lit planet and stars.
mean=$(convert "$tmp/cwd/halcyra-frames/frame_0000.png" -colorspace Gray -format '%[fx:mean*1000]' info:)
[ "${mean%.*}" -ge 5 ] || fail "the first picture is dark (mean $mean/1000)"
[ "$(identify -format '%w' "$tmp/cwd/halcyra-frames/contact-sheet.png")" -gt 1000 ] || fail "no contact sheet"
cp "$tmp/cwd/halcyra-frames/contact-sheet.png" "$shots/offscreen_contact_sheet.png"

# Reproducible frames on the simulated clock.
for run in a b; do
  "$halcyra" --offscreen --pack "$build/media.dat" --size 160x90 --time 12 --frames 3 --seed 5 --output "$tmp/$run" 2>>"$tmp/err" ||
    fail "frames $run: status $?"
done
for i in 0000 0001 0002; do
  cmp -s "$tmp/a/frame_$i.png" "$tmp/b/frame_$i.png" || fail "frame $i differs between runs"
done
[ ! -e "$tmp/a/frame_0003.png" ] || fail "one frame too many"
[ "$(brightness "$tmp/a/frame_0002.png")" -gt 0 ] || fail "the scene frame is black"
cmp -s "$tmp/a/frame_0000.png" "$tmp/a/frame_0002.png" && fail "the scene does not move"

# Two displays side by side with the seam through the planet. Spanning: the picture runs on
# across the seam, and the same seam with a 20-row slip does not (the measure can see a fault).
# Same: both displays show the whole scene, so equal displays show equal pictures.
layout=320x240+0+0,320x240+320+0
span_ok=0 slip_bad=0
for t in 15 75; do
  "$halcyra" --offscreen --pack "$build/media.dat" --layout "$layout" --time "$t" --seed 3 -span -no-captions -no-photos \
    --output "$tmp/span$t" 2>>"$tmp/err" || fail "t=$t spanning: status $?"
  d1=$tmp/span$t/frame_0000_display1.png d2=$tmp/span$t/frame_0000_display2.png
  [ "$(identify -format '%wx%h' "$d2")" = 320x240 ] || fail "display 2 frame size"
  s=$(seam "$d1" 319 "$d2" 0 0 0 240)
  slip=$(seam "$d1" 319 "$d2" 0 0 20 220)
  note "t=$t spanning seam (across, beside): $s; slipped 20 rows: $slip"
  seam_ok "$s" && span_ok=$((span_ok + 1))
  seam_ok "$slip" || slip_bad=$((slip_bad + 1))
  cp "$d1" "$shots/offscreen_span${t}_1.png"; cp "$d2" "$shots/offscreen_span${t}_2.png"

  "$halcyra" --offscreen --pack "$build/media.dat" --layout "$layout" --time "$t" --seed 3 -same -no-captions -no-photos \
    --output "$tmp/same$t" 2>>"$tmp/err" || fail "t=$t same mode: status $?"
  diff=$(compare -metric AE -fuzz 2% "$tmp/same$t/frame_0000_display1.png" \
    "$tmp/same$t/frame_0000_display2.png" null: 2>&1 || true)
  [ "$diff" -lt 200 ] || fail "t=$t same mode: the two displays differ in $diff pixels"
  cmp -s "$d1" "$d2" && fail "t=$t spanning: both displays show the same picture"
done
[ $span_ok -eq 2 ] || fail "the spanning seam is broken ($span_ok of 2 frames continuous)"
[ $slip_bad -eq 2 ] || fail "the seam measure cannot see a 20-row slip"

# A spanning picture joins as one wide display's picture would: at 10 s the sun's rays and haze
# lie across the seam, and the columns either side of it match the wide picture's (the flare
# chain once turned its rays by where the sun stood on each display).
"$halcyra" --offscreen --layout 200x150+0+0,200x150+200+0 --time 10 -span -no-captions -no-photos \
  --output "$tmp/pair" 2>>"$tmp/err" || fail "the pair: status $?"
"$halcyra" --offscreen --size 400x150 --time 10 -no-captions -no-photos --output "$tmp/wide" 2>>"$tmp/err" ||
  fail "the wide display: status $?"
convert "$tmp/pair/frame_0000_display1.png" -crop 2x150+198+0 +repage "$tmp/pair/frame_0000_display2.png" \
  -crop 2x150+0+0 +repage +append "$tmp/pair_seam.png"
convert "$tmp/wide/frame_0000.png" -crop 4x150+198+0 +repage "$tmp/wide_seam.png"
differ=$(compare -metric AE -fuzz 1% "$tmp/pair_seam.png" "$tmp/wide_seam.png" null: 2>&1 || true)
note "columns 198 to 201 of the pair against the wide picture: $differ of 600 pixels differ"
[ "$differ" -le 12 ] || fail "the spanning picture does not join as the wide one: $differ of 600 pixels differ"

# A display above and one to the left of the main one: each frame has its own size.
"$halcyra" --offscreen --pack "$build/media.dat" --layout 200x100+0+0,120x80+0-80,90x100-90+0 --output "$tmp/three" 2>>"$tmp/err" ||
  fail "three displays: status $?"
[ "$(identify -format '%wx%h' "$tmp/three/frame_0000_display3.png")" = 90x100 ] || fail "three displays"

# No media pack: frames of the error screen, status 2, and the message names the path it tried.
rc=0
"$halcyra" --offscreen --size 64x48 --pack "$tmp/none.dat" --output "$tmp/nopack" 2>"$tmp/err" || rc=$?
[ $rc -eq 2 ] || fail "status $rc without a media pack, not 2"
grep -q "$tmp/none.dat" "$tmp/err" || fail "the missing pack's path is not named: $(cat "$tmp/err")"
[ -s "$tmp/nopack/frame_0000.png" ] || fail "no error-screen frame"
cp "$tmp/nopack/frame_0000.png" "$shots/offscreen_nopack.png"

# Nothing in this file ever showed the sheet, so nothing was stored.
[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "the store was written: $(ls -R "$XDG_CONFIG_HOME")"
note ok
