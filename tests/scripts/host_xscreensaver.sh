#!/usr/bin/env bash
# halcyra under Debian's xscreensaver on two monitors, as a user installs it: the locker starts
# one halcyra per monitor window. The two agree on one scene: what they draw together matches an
# offscreen capture of the same two-monitor layout, seed and scene time (spanning: the two halves
# of one picture; same mode: the whole scene on each); only the main monitor's process plays the
# music (PulseAudio with a null sink counts the streams); deactivating ends every process; when
# the main monitor's process dies first, the other goes on drawing and the music is gone.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"

for tool in xscreensaver xscreensaver-command pulseaudio pactl runuser useradd; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
[ "$(id -u)" -eq 0 ] || fail "needs root, to run the locker as an ordinary user of its own (xscreensaver runs no saver as root)"
start_xorg_two_monitors

# xscreensaver launches no saver as root: an ordinary user of this test's own runs it all.
user=halcyra-xss
test_user $user /usr/sbin/nologin
# The build tree may be out of that user's reach: the program and its pack go where it can read.
chmod 755 "$tmp"
home=$tmp/home
run=$tmp/userrun
bin=$tmp/bin
mkdir -p "$home" "$run" "$bin"
cp "$halcyra" "$build/media.dat" "$bin/"
chmod 755 "$bin" && chmod 644 "$bin/media.dat"
chown -R $user "$home" "$run"
chmod 700 "$run"
as_user() {
  runuser -u $user -- env -i HOME="$home" XDG_RUNTIME_DIR="$run" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
    PULSE_SERVER="unix:$run/pulse.sock" ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@"
}
# Everything this run started as the user ends with the test, by process id.
stop_user() {
  as_user xscreensaver-command -exit >/dev/null 2>&1 || true
  local p
  for p in $(user_pids $user "$home"); do kill "$p" 2>/dev/null || true; done
}
trap 'stop_user; cleanup' EXIT

# No CPU limit: on a loaded machine PulseAudio's watchdog may end the daemon itself.
as_user pulseaudio -n --daemonize=no --exit-idle-time=-1 --no-cpu-limit --log-target=stderr --load=module-null-sink \
  --load="module-native-protocol-unix socket=$run/pulse.sock auth-anonymous=1" >"$tmp/pulse.log" 2>&1 &
pids+=($!)
for i in $(seq 100); do [ -S "$run/pulse.sock" ] && break; sleep 0.1; done
[ -S "$run/pulse.sock" ] || fail "PulseAudio did not start: $(tail -n 3 "$tmp/pulse.log")"

# What the scene shows, alike in the locker's savers and in the offscreen reference.
scene="-no-captions -no-photos -no-visits"
savers() { pgrep -u $user -f "^$bin/halcyra " | sort || true; }
streams() { as_user pactl list short sink-inputs | wc -l; }
# Where saver $1 draws: its window's geometry on the desktop, WxH+X+Y.
place_of() {
  local w
  # A saver the locker has just replaced is gone: no place, and the caller asks again.
  w=$({ tr '\0' '\n' </proc/"$1"/environ; } 2>/dev/null | sed -n 's/^XSCREENSAVER_WINDOW=//p') || true
  [ -n "$w" ] || return 1
  xwininfo -id "$w" | awk '/Width:/{w=$2} /Height:/{h=$2} /Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print w"x"h"+"x"+"y}'
}
# Both monitors at one instant. The locker's windows are of depth 32, whose pixels a screenshot
# of the root would not hold; halcyra draws into a child of the root's depth inside each.
shoot() {  # png
  import -window root "$1" 2>/dev/null || return 1
  convert "$1" -crop 640x480+0+0 +repage "$tmp/mon0.png"
  convert "$1" -crop 640x480+640+0 +repage "$tmp/mon1.png"
}

# Pictures that differ only by the motion of a frame or two: compared at an eighth of the size,
# where a star that moved a pixel or two is the same star, as raw grey bytes.
small() {  # png... raw: one 80x60 grey picture after another, in the order given
  local out=${*: -1}
  convert "${@:1:$#-1}" -colorspace gray -resize 80x60 -depth 8 "gray:$out"
}
# Prints "pixels frame" of the reference frame that the monitor's picture matches best, pixels
# being how many of its 4800 differ by more than 5%. Measured at scene time 20 s: one frame apart
# 1, three 63, six 240, a second apart 1026, another seed 1402.
best_match() {  # monitor.raw references.raw first last
  python3 - "$@" <<'PY'
import sys
mon = open(sys.argv[1], "rb").read()
refs = open(sys.argv[2], "rb").read()
first, last, n = int(sys.argv[3]), int(sys.argv[4]), len(mon)
best = min((sum(abs(a - b) > 12 for a, b in zip(mon, refs[k * n:(k + 1) * n])), k)
           for k in range(first, min(last, len(refs) // n - 1) + 1))
print(*best)
PY
}

# The savers' two monitors against offscreen frames of the same layout, seed and scene time (the
# record's seed, and the time since its start). What is on the screen was drawn a frame or a few
# before the screenshot, and a saver's frame takes long on a loaded machine (with the sanitizers,
# a third of a second): two screenshots, and the reference over the second before each. One of
# them must show each monitor matching a reference frame of its own part of the picture, the two
# frames half a second apart at most (a sanitizer build's frame or two): the two processes drew
# one scene (the star field of one seed), each its own part, at one moment of the clock that runs
# from the record's start (a clock of a process's own would lag by its start-up, a second or two).
# How far apart the two monitors' frames may be, and how far behind the clock a monitor may
# draw: a sanitizer build's frame takes a third of a second or more, and on a small loaded
# machine a screenshot can catch one monitor a few of its frames behind the other.
if grep -q '^HALCYRA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  apart=45 behind=2.0
else
  apart=15 behind=1.0
fi
match_once() {  # mode
  local record seed start from best0 best1 k0 k1 i
  record=$(ls "$run"/halcyra-scene-* 2>/dev/null | head -n1)
  [ -n "$record" ] && [ "$(stat -c %a "$record")" = 600 ] || fail "$1: no private scene record in $run"
  read -r _ _ seed start _ <"$record"
  local times=()
  for i in 0 1; do
    times+=("$(date +%s.%N)")
    shoot "$tmp/shot$i.png"
    small "$tmp/mon0.png" "$tmp/small0_$i.raw"
    small "$tmp/mon1.png" "$tmp/small1_$i.raw"
  done
  cp "$tmp/shot0.png" "$tmp/shot.png"
  from=$(python3 -c "print(f'{max(0.0, ${times[0]} - $start - $behind):.4f}')")
  local count
  count=$(python3 -c "print(int((${times[1]} - $start - $from) * 30) + 2)")
  rm -rf "$tmp/ref"
  # At half the size, which at an eighth is the same picture (0 pixels apart) for a third of the
  # time: the scene's projection depends on the layout's shape only.
  "$halcyra" --offscreen --pack "$build/media.dat" --layout 320x240+0+0,320x240+320+0 --time "$from" --frames "$count" \
    --seed "$seed" --output "$tmp/ref" $1 $scene 2>>"$tmp/err" || fail "$1: no offscreen reference"
  small "$tmp"/ref/frame_*_display1.png "$tmp/ref1.raw"
  small "$tmp"/ref/frame_*_display2.png "$tmp/ref2.raw"
  for i in 0 1; do
    local first last
    first=$(python3 -c "print(max(0, int((${times[$i]} - $start - $from - $behind) * 30)))")
    last=$(python3 -c "print(int((${times[$i]} - $start - $from) * 30) + 1)")
    read -r best0 k0 <<<"$(best_match "$tmp/small0_$i.raw" "$tmp/ref1.raw" "$first" "$last")"
    read -r best1 k1 <<<"$(best_match "$tmp/small1_$i.raw" "$tmp/ref2.raw" "$first" "$last")"
    note "$1: screenshot at scene time $(python3 -c "print(f'{${times[$i]} - $start:.2f}')") s; the reference matches the left monitor at $(python3 -c "print(f'{$from + $k0 / 30:.2f}')") s but for $best0 of 4800 pixels, the right one at $(python3 -c "print(f'{$from + $k1 / 30:.2f}')") s but for $best1"
    [ "$best0" -lt 100 ] && [ "$best1" -lt 100 ] && [ $((k0 > k1 ? k0 - k1 : k1 - k0)) -le $apart ] && return 0
  done
  return 1
}
# The savers run at nice 10 under the locker: beside other tests a frame can take longer than the
# bounds allow, and that screenshot proves nothing either way. A fault (another seed, a clock of
# a process's own) misses every time.
matches() {  # mode
  local try
  for try in 1 2 3; do
    match_once "$1" && return 0
    note "$1: no match in try $try; again"
  done
  fail "$1: the monitors do not show one moment of the reference scene"
}

activate() {  # mode
  cat >"$home/.xscreensaver" <<CONF
mode: one
selected: 0
lock: False
splash: False
fade: False
unfade: False
dpmsEnabled: False
timeout: 1:00:00
programs: GL: $bin/halcyra -root --pack $bin/media.dat $1 $scene -sound -volume 50 \\n
CONF
  chown $user "$home/.xscreensaver"
  as_user xscreensaver -no-splash >>"$tmp/err" 2>&1 &
  pids+=($!)
  local deadline=$((SECONDS + 30))
  until as_user xscreensaver-command -time >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "$1: xscreensaver did not start"
    sleep 0.3
  done
  as_user xscreensaver-command -activate >/dev/null
  deadline=$((SECONDS + 60))
  while [ "$(savers | wc -l)" -lt 2 ]; do
    [ $SECONDS -lt $deadline ] || fail "$1: not two savers after 60 s: $(savers | tr '\n' ' ')"
    sleep 0.3
  done
  local places p
  deadline=$((SECONDS + 20))
  until places=$(for p in $(savers); do place_of "$p" || true; done | sort | tr '\n' ' ')
        [ "$places" = "640x480+0+0 640x480+640+0 " ]; do
    [ $SECONDS -lt $deadline ] || fail "$1: the savers' windows are at $places"
    sleep 0.5
  done
  deadline=$((SECONDS + 90))
  while true; do
    if shoot "$tmp/shot.png" && [ "$(brightness "$tmp/shot.png" 640x480+0+0)" -gt 0 ] &&
       [ "$(brightness "$tmp/shot.png" 640x480+640+0)" -gt 0 ]; then break; fi
    [ $SECONDS -lt $deadline ] || fail "$1: a monitor stays black"
    sleep 0.5
  done
  [ "$(savers | wc -l)" -eq 2 ] || fail "$1: savers $(savers | tr '\n' ' ')"
  # The music starts once its track is decoded; then one stream plays, from one process only.
  deadline=$((SECONDS + 30))
  until [ "$(streams)" -ge 1 ]; do
    as_user pactl info >/dev/null 2>&1 || fail "$1: PulseAudio is gone: $(tail -n 5 "$tmp/pulse.log")"
    [ $SECONDS -lt $deadline ] || fail "$1: no music stream after 30 s"
    sleep 0.3
  done
  sleep 1
  [ "$(streams)" -eq 1 ] || fail "$1: $(streams) music streams"
  local clients
  clients=$(as_user pactl list clients | awk -F'"' '/application.process.id/{print $2}' | sort)
  [ "$(comm -12 <(echo "$clients") <(savers) | wc -l)" -eq 1 ] ||
    fail "$1: the savers $(savers | tr '\n' ' ') hold sound connections $(echo $clients)"
  music=$(comm -12 <(echo "$clients") <(savers))
  [ "$(place_of "$music")" = 640x480+0+0 ] ||
    fail "$1: the music plays from the saver at $(place_of "$music"), not the main monitor's"
  note "$1: savers $(savers | tr '\n' ' ')at $places; one music stream, from $music"
}

deactivate() {  # mode
  as_user xscreensaver-command -deactivate >/dev/null
  # A loaded machine (the sanitizer build beside other tests) takes a while over the last frame.
  local deadline=$((SECONDS + 30))
  while [ -n "$(savers)" ]; do
    [ $SECONDS -lt $deadline ] || fail "$1: savers $(savers | tr '\n' ' ') outlived -deactivate"
    sleep 0.2
  done
  as_user xscreensaver-command -exit >/dev/null 2>&1 || true
  deadline=$((SECONDS + 10))
  while [ -n "$(for p in $(user_pids $user "$home"); do { grep -qx xscreensaver /proc/$p/comm; } 2>/dev/null && echo $p; done)" ]; do
    [ $SECONDS -lt $deadline ] || fail "xscreensaver did not exit"
    sleep 0.2
  done
}

# Spanning. The locker shrinks the main monitor's window and gives it back its size: the saver
# takes its new place each time without starting again, so the same processes and the same music
# stream go on, and afterwards the two monitors show the two halves of the reference picture at
# one moment (the scene's clock still runs from the record's start); the halves differ.
activate -span
window=$(tr '\0' '\n' </proc/"$music"/environ | sed -n 's/^XSCREENSAVER_WINDOW=//p')
before="$(savers | tr '\n' ' ')/$(as_user pactl list short sink-inputs | cut -f1)"
xdotool windowsize "$window" 320 240
sleep 1.5
xdotool windowsize "$window" 640 480
sleep 1.5
after="$(savers | tr '\n' ' ')/$(as_user pactl list short sink-inputs | cut -f1)"
[ "$before" = "$after" ] || fail "resizing the locker's window restarted something: savers/stream $before, then $after"
matches -span
cp "$tmp/shot.png" "$shots/xscreensaver_span.png"
convert "$tmp/shot.png" -crop 640x480+0+0 +repage "$tmp/mon0.png"
convert "$tmp/shot.png" -crop 640x480+640+0 +repage "$tmp/mon1.png"
d=$(compare -metric AE -fuzz 10% "$tmp/mon0.png" "$tmp/mon1.png" null: 2>&1 || true)
[ "$d" -ge 6000 ] || fail "spanning shows the same picture on both monitors ($d pixels differ)"

# The main monitor's process dies first: the music is gone, the other monitor goes on drawing.
kill "$music"
deadline=$((SECONDS + 10))
while kill -0 "$music" 2>/dev/null; do [ $SECONDS -lt $deadline ] || fail "the main saver outlived SIGTERM"; sleep 0.1; done
sleep 1
[ "$(streams)" -eq 0 ] || fail "$(streams) music streams after the main saver ended"
[ "$(savers | wc -l)" -eq 1 ] || fail "the other saver did not go on: $(savers | tr '\n' ' ')"
# A saver at nice 10 beside other tests may take seconds over a frame: it must move on within 30 s.
shoot "$tmp/after1.png"
convert "$tmp/after1.png" -crop 640x480+640+0 +repage "$tmp/a1.png"
deadline=$((SECONDS + 30))
while :; do
  sleep 1
  shoot "$tmp/after2.png"
  convert "$tmp/after2.png" -crop 640x480+640+0 +repage "$tmp/a2.png"
  d=$(compare -metric AE -fuzz 3% "$tmp/a1.png" "$tmp/a2.png" null: 2>&1 || true)
  [ "$d" -gt 0 ] && break
  [ $SECONDS -lt $deadline ] || fail "the right-hand monitor stopped moving when the main saver ended"
done
cp "$tmp/after2.png" "$shots/xscreensaver_main_gone.png"
deactivate -span

# Same: every monitor shows the whole scene at the same moment.
activate -same
matches -same
cp "$tmp/shot.png" "$shots/xscreensaver_same.png"
deactivate -same

note ok
