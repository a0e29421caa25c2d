#!/usr/bin/env bash
# halcyra --window and --preview under Xvfb: each opens one window of the asked size; in a
# window the mouse does not end the saver but a key does; the preview shows its splash and ends
# on SIGTERM.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
start_xvfb 800x600

geometry() {  # window id -> WxH
  xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}'
}

"$halcyra" --pack "$build/media.dat" --window 400x300 -no-sound -fps 2>>"$tmp/err" &
saver=$!
pids+=($saver)
id=$(wait_windows Halcyra 60) || fail "no window after 60 s"
[ "$(geometry "$id")" = 400x300 ] || fail "the window is $(geometry "$id"), not 400x300"
# Centred on the 800x600 display: its -fps corner is at the top left of 200,150 - 600,450.
wait_drawn 60 "$tmp/shot.png" 100x20+200+150 || fail "no first frame in the window"
sleep 2.5
for x in 250 350 450 550 300 500 260 540; do xdotool mousemove "$x" 300; sleep 0.1; done
sleep 1
kill -0 "$saver" || fail "mouse movement ended the windowed saver"
import -window root "$shots/window.png"
xdotool mousemove 400 300 key Escape
wait_exit "$saver" 10 || fail "a key did not end the windowed saver"
[ "$rc" -eq 0 ] || fail "status $rc after a key"

"$halcyra" --pack "$build/media.dat" --preview 2>>"$tmp/err" &
saver=$!
pids+=($saver)
id=$(wait_windows "Halcyra preview" 60) || fail "no preview window after 60 s"
[ "$(geometry "$id")" = 296x184 ] || fail "the preview is $(geometry "$id"), not 296x184"
wait_drawn 60 "$tmp/shot.png" 296x184+252+208 || fail "the preview stays black"
cp "$tmp/shot.png" "$shots/preview.png"
kill -TERM "$saver"
wait_exit "$saver" 10 || fail "SIGTERM did not end the preview"
[ "$rc" -eq 0 ] || fail "status $rc after SIGTERM"

[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "the store was written"
note ok
