#!/usr/bin/env bash
# halcyra on two monitors: Xorg with the dummy driver and xrandr give SDL two displays side by
# side (Xvfb cannot). One full-screen window per monitor; spanning runs one picture on across
# the seam, same mode shows the whole scene on each.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"

start_xorg_two_monitors

run() {  # mode
  "$halcyra" --pack "$build/media.dat" "$1" -no-sound -no-captions -no-photos 2>>"$tmp/err" &
  saver=$!
  pids+=($saver)
  wait_windows Halcyra 60 2 >"$tmp/ids" || fail "$1: not two windows after 60 s"
  local geoms
  geoms=$(for id in $(cat "$tmp/ids"); do
    xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} /Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print w"x"h"+"x"+"y}'
  done | sort | tr '\n' ' ')
  [ "$geoms" = "640x480+0+0 640x480+640+0 " ] || fail "$1: windows at $geoms"
  wait_drawn 60 "$tmp/shot.png" 640x480+640+0 || fail "$1: the second monitor stays black"
  sleep 1
}
stop() {
  kill -TERM "$saver"
  wait_exit "$saver" 10 || fail "SIGTERM did not end the saver"
  [ "$rc" -eq 0 ] || fail "status $rc after SIGTERM"
}

# Spanning: the seam at x = 640 runs through the middle of the picture, where the planet is.
# The two windows swap one after the other, so a screenshot may hold two neighbouring frames:
# most, not all, screenshots must show a continuous seam: three of the first five, or on a
# loaded machine, where slow frames leave the two apart more often, of up to ten.
run -span
good=0
for i in $(seq 10); do
  import -window root "$tmp/span$i.png"
  s=$(seam "$tmp/span$i.png" 639 "$tmp/span$i.png" 640 0 0 480)
  note "spanning seam (across, beside): $s"
  seam_ok "$s" && good=$((good + 1))
  [ "$i" -ge 5 ] && [ $good -ge 3 ] && break
  sleep 0.7
done
spans=$i
cp "$tmp/span1.png" "$shots/monitors_span.png"
[ $good -ge 3 ] || fail "the spanning seam is broken in $((spans - good)) of $spans screenshots"
stop

# Same: both monitors show the whole scene from one camera, so equal monitors look alike.
run -same
alike=0
halves_alike "$tmp/same.png" monitors import -window root && alike=1
cp "$tmp/same.png" "$shots/monitors_same.png"
[ $alike -eq 1 ] || fail "same mode does not show the same picture on both monitors"
# And spanning did not: its halves are different parts of one picture. The first screenshots
# of a slow (sanitizer) build may still be in the dark opening, where any two halves look alike:
# the most different of them counts.
most=0
for i in $(seq "$spans"); do
  convert "$tmp/span$i.png" -crop 640x480+0+0 +repage "$tmp/left.png"
  convert "$tmp/span$i.png" -crop 640x480+640+0 +repage "$tmp/right.png"
  d=$(compare -metric AE -fuzz 10% "$tmp/left.png" "$tmp/right.png" null: 2>&1 || true)
  [ "${d%%.*}" -gt "$most" ] && most=${d%%.*}
done
[ "$most" -ge 6000 ] || fail "spanning shows the same picture on both monitors ($most pixels differ)"
stop

[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "the store was written"
note ok
