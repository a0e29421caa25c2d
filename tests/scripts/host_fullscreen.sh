#!/usr/bin/env bash
# halcyra full screen under Xvfb: the window covers the display and shows the scene; mouse
# motion in the first 2 s never ends it, five counted moves after that do not either, the sixth
# does; a key, a click (also one that comes while it starts), SIGTERM and SIGINT end it with
# status 0; the store is never written.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
start_xvfb 800x600

# A store with the music off; the runs below must leave it byte for byte.
mkdir -p "$XDG_CONFIG_HOME/halcyra"
store=$XDG_CONFIG_HOME/halcyra/halcyra.conf
printf '[Settings]\nSoundVolume=0\nEnableSounds=0\nShowTexts=1\nShowPhotos=1\nObserveSatellites=1\nAllScreensSame=0\nCameraSpeed=50\n' >"$store"
before=$(md5sum <"$store")

# The scene opens with a fade from black, so the first frame shows only in the -fps corner.
start_saver() {
  "$halcyra" --pack "$build/media.dat" -fps "$@" 2>>"$tmp/err" &
  saver=$!
  pids+=($saver)
  wait_windows Halcyra 60 >"$tmp/ids" || fail "no window after 60 s"
  wait_drawn 60 "$tmp/shot.png" 120x30+0+0 || fail "no first frame after 60 s"
}
alive() { kill -0 "$saver" 2>/dev/null; }
move() { xdotool mousemove "$1" "$2"; sleep 0.15; }

# Run 1: the mouse filter. Right after the first frame shows: a burst of large moves inside the
# grace period, sent by one xdotool so it lands at once. On a loaded machine the screenshot that
# finds the first frame can come too late for that; the saver's exit line then says its first
# frame was up for 2 s or more (on the clock the grace counts) when the moves ended it, and the
# run is tried again instead of counted as a fault.
late=0
while :; do
  xdotool mousemove 400 300
  start_saver
  geom=$(xwininfo -id "$(head -n1 "$tmp/ids")" | awk '/Width:/{w=$2} /Height:/{h=$2} /Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print w"x"h"+"x"+"y}')
  [ "$geom" = "800x600+0+0" ] || fail "the window is $geom, not the whole display"
  cp "$tmp/shot.png" "$shots/fullscreen_first.png"
  burst=()
  for i in 1 2 3 4 5 6 7 8; do burst+=(mousemove $((100 + 60 * i)) $((100 + 40 * i))); done
  xdotool "${burst[@]}"
  sleep 0.5
  alive && break
  wait_exit "$saver" 10 || true
  drew=$(sed -n 's/.* the first frame was up \([0-9.]*\) s$/\1/p' "$tmp/err" | tail -n1)
  [ -n "$drew" ] || fail "the saver ended without its exit line"
  awk -v d="$drew" 'BEGIN{exit !(d >= 2.0)}' || fail "mouse motion inside the first 2 s ended the saver (${drew} s after the first frame)"
  late=$((late + 1))
  note "the moves came ${drew} s after the first frame; again"
  [ $late -lt 5 ] || fail "five tries could not move the mouse inside the first 2 s"
done
sleep 2.5
alive || fail "the saver ended by itself"
import -window root "$shots/fullscreen_scene.png"
[ "$(brightness "$shots/fullscreen_scene.png")" -gt 0 ] || fail "the screen is black"
# One move sets the start point, five moves of 30 pixels count.
move 400 300
for x in 430 460 490 520 550; do move "$x" 300; done
sleep 1
alive || fail "five counted moves ended the saver"
move 580 300
wait_exit "$saver" 10 || fail "the sixth counted move did not end the saver"
[ "$rc" -eq 0 ] || fail "status $rc after the mouse ended it"

# Run 2: SIGTERM.
start_saver
kill -TERM "$saver"
wait_exit "$saver" 10 || fail "SIGTERM did not end the saver"
[ "$rc" -eq 0 ] || fail "status $rc after SIGTERM"

# Run 3: SIGINT, as from a terminal's Ctrl-C.
start_saver
kill -INT "$saver"
wait_exit "$saver" 10 || fail "SIGINT did not end the saver"
[ "$rc" -eq 0 ] || fail "status $rc after SIGINT"

# Run 4: a key press.
start_saver
xdotool key x
wait_exit "$saver" 10 || fail "a key press did not end the saver"
[ "$rc" -eq 0 ] || fail "status $rc after a key press"

# Run 5: a click.
start_saver
xdotool click 1
wait_exit "$saver" 10 || fail "a click did not end the saver"
[ "$rc" -eq 0 ] || fail "status $rc after a click"

# Run 6: a click while the saver is still starting. Stopped as soon as its window shows, it finds
# the click in its queue right behind the window's focus event, which SDL takes by default for
# the click that focused the window and drops.
"$halcyra" --pack "$build/media.dat" -fps 2>>"$tmp/err" &
saver=$!
pids+=($saver)
for i in $(seq 3000); do
  xdotool search --onlyvisible --name '^Halcyra$' >/dev/null 2>&1 && break
  sleep 0.02
done
xdotool search --onlyvisible --name '^Halcyra$' >/dev/null 2>&1 || fail "no window for the click during the start"
kill -STOP "$saver"
xdotool click 1
kill -CONT "$saver"
wait_exit "$saver" 60 || fail "a click during the start did not end the saver"
[ "$rc" -eq 0 ] || fail "status $rc after a click during the start"

[ "$(md5sum <"$store")" = "$before" ] || fail "the store was written"
[ "$(ls -A "$XDG_CONFIG_HOME/halcyra")" = halcyra.conf ] || fail "other files in the store's folder"
if grep -v -e '^halcyra: no media pack' -e '^halcyra: first frame' "$tmp/err" | grep -q .; then
  fail "unexpected messages"
fi
note ok
