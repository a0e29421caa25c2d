#!/usr/bin/env bash
# halcyra on Wayland: sway headless with two outputs side by side, the first named one on the
# right. The overlay covers both outputs: spanning joins at the seam, same mode shows one picture
# twice, the music plays once; a key, a click, the sixth clear mouse movement (through virtual
# devices, as the headless compositor has none) and SIGTERM end it. The wallpaper draws on both,
# takes no input, plays no music and draws nothing while the overlay covers it. The default mode
# picks the overlay when only WAYLAND_DISPLAY is set; the README's swayidle line starts it when
# idle and ends it on input; without a compositor the modes exit 2.
# Seven starts of the program; 80 to 180 s on a loaded 16-core machine (load 40 to 60).
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"

for tool in sway swaymsg grim setpriv pulseaudio pactl python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
# sway refuses to run as root: everything on the compositor runs as this user.
compositor_user halcyra-sway shots
# llvmpipe gets two threads (not one per core): beside the other tests, more only contend.
# The command prefix as an array: a backgrounded simple command is the program itself, so $! is
# its pid (a backgrounded function would be a subshell, and a signal would end only that).
user_cmd() {
  U=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
    WAYLAND_DISPLAY="${wl:-}" PULSE_SERVER="unix:$home/run/pulse.sock" ASAN_OPTIONS="${ASAN_OPTIONS:-}"
    LP_NUM_THREADS="${LP_NUM_THREADS:-2}")
}
as_user() { user_cmd; "${U[@]}" "$@"; }
# The program and its pack, and the input helper, where that user can read them whatever the
# build tree's permissions (the pack is found beside the program).
mkdir -p "$home/bin"
cp "$halcyra" "$(dirname "$halcyra")/media.dat" "$src/tests/scripts/wl_input.py" "$home/bin/"
# The Earth's pack too, for the README's swayidle line, which names no pack; the other runs name
# media.dat.
[ ! -f "$(dirname "$halcyra")/earth.dat" ] || cp "$(dirname "$halcyra")/earth.dat" "$home/bin/"
chmod -R a+rX "$home/bin"
halcyra=$home/bin/halcyra

# The compositor: two 640x480 outputs, HEADLESS-2 at the desktop origin.
cat >"$home/sway.conf" <<'CONF'
xwayland disable
output HEADLESS-1 mode 640x480 position 640 0
CONF
user_cmd
"${U[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$home/sway.conf" >"$tmp/sway.log" 2>&1 &
pids+=($!)
for i in $(seq 100); do
  wl=$(cd "$home/run" && ls wayland-? 2>/dev/null | head -n1 || true)
  sock=$(ls "$home/run"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
  [ -n "$wl" ] && [ -n "$sock" ] && break
  sleep 0.1
done
[ -n "$wl" ] && [ -n "$sock" ] || fail "sway did not start: $(tail -n 5 "$tmp/sway.log")"
swaymsg() { as_user env SWAYSOCK="$sock" swaymsg "$@" >/dev/null; }
swaymsg create_output || fail "swaymsg create_output failed"
swaymsg output HEADLESS-2 mode 640x480 position 0 0
swaymsg output HEADLESS-1 mode 640x480 position 640 0
rects=$(as_user env SWAYSOCK="$sock" swaymsg -t get_outputs -r | python3 -c '
import json, sys
print(" ".join("%s:%dx%d+%d+%d" % (o["name"], o["rect"]["width"], o["rect"]["height"], o["rect"]["x"], o["rect"]["y"])
               for o in sorted(json.load(sys.stdin), key=lambda o: o["name"])))')
[ "$rects" = "HEADLESS-1:640x480+640+0 HEADLESS-2:640x480+0+0" ] || fail "outputs are $rects"

# Music through a PulseAudio null sink, counted as playing streams.
user_cmd
"${U[@]}" XDG_CONFIG_HOME="$home/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-null-sink \
  --load="module-native-protocol-unix socket=$home/run/pulse.sock auth-anonymous=1" >"$tmp/pulse.log" 2>&1 &
pids+=($!)
for i in $(seq 100); do as_user pactl info >/dev/null 2>&1 && break; sleep 0.1; done
as_user pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(tail -n 3 "$tmp/pulse.log")"
streams() { as_user pactl list short sink-inputs | wc -l; }

shot() { as_user grim "$@" 2>>"$tmp/err"; }  # [-o OUTPUT] FILE
# Waits until both outputs show a picture: not the compositor's plain grey, nor the scene's
# opening black (a uniform image either way).
drawn() {
  convert "$1" -colorspace gray -format '%[standard-deviation]' info: | awk '{exit !($1 > 300)}'
}
# The headless compositor keeps showing a client's last frame after it has gone, so a picture
# counts only once it differs from what the outputs showed before the program started (marked).
mark_outputs() {
  local o
  for o in 1 2; do shot -o HEADLESS-$o "$home/shots/before$o.png" || rm -f "$home/shots/before$o.png"; done
}
fresh() {  # output png
  [ -s "$home/shots/before$1.png" ] || return 0
  [ "$(compare -metric AE "$home/shots/before$1.png" "$2" null: 2>&1 || true)" != 0 ]
}
wait_outputs() {  # what
  local deadline=$((SECONDS + 60)) o ok
  while [ $SECONDS -lt $deadline ]; do
    ok=0
    for o in 1 2; do
      shot -o HEADLESS-$o "$home/shots/o$o.png" && drawn "$home/shots/o$o.png" && fresh $o "$home/shots/o$o.png" &&
        ok=$((ok + 1))
    done
    [ $ok -eq 2 ] && return 0
    sleep 0.3
  done
  fail "$1: an output stays black (or shows only what it showed before) after 60 s"
}
start() {  # log args...
  local log=$1; shift
  mark_outputs
  user_cmd
  "${U[@]}" "$halcyra" --pack "$home/bin/media.dat" "$@" 2>>"$tmp/$log" &
  saver=$!
  pids+=($saver)
}
alive() { kill -0 "$1" 2>/dev/null; }
stop_term() {  # pid what
  kill -TERM "$1"
  if ! wait_exit "$1" 10; then
    # Where it hangs, for whoever reads the failure.
    command -v gdb >/dev/null && gdb -p "$1" -batch -ex "thread apply all bt" >"$shots/wayland_hang.txt" 2>&1
    fail "$2: SIGTERM did not end it within 10 s (threads in $shots/wayland_hang.txt)"
  fi
  [ "$rc" -eq 0 ] || fail "$2: status $rc after SIGTERM"
}
# One input helper for the whole test: its virtual keyboard and pointer exist before any saver
# starts, so none has to take them up while it draws (a loaded saver did that too late for a click).
mkfifo "$home/run/input.in" "$home/run/input.out"
chown "$user:" "$home/run/input.in" "$home/run/input.out"
user_cmd
"${U[@]}" python3 "$home/bin/wl_input.py" --serve "$home/run/input.in" "$home/run/input.out" 2>>"$tmp/err" &
pids+=($!)
# Read-write ends: opening them waits for nobody, and a helper that dies is a timeout, not a hang.
exec 7<>"$home/run/input.in" 8<>"$home/run/input.out"
read -r -t 30 reply <&8 && [ "$reply" = ready ] || fail "the input helper did not start: $(tail -n 3 "$tmp/err")"
input() {
  echo "$*" >&7
  read -r -t 60 reply <&8 && [ "$reply" = ok ] || fail "wl_input $*: $(tail -n 3 "$tmp/err")"
}

# Overlay, spanning, with the music: one picture across the seam at x = 640 (HEADLESS-2's last
# column against HEADLESS-1's first); the outputs swap one after the other, so most, not all,
# screenshots must join: three of the first five, or on a loaded machine, where the two more
# often show different frames, of up to ten. The halves are compared on the screenshot with the
# most in it: the first may still be in the dark opening, where any two halves look alike.
start err --wayland-overlay -span -sound -volume 50 -no-captions -no-photos
wait_outputs "spanning"
sleep 1
good=0 most=0 busiest=
for i in $(seq 10); do
  shot "$home/shots/span$i.png"
  s=$(seam "$home/shots/span$i.png" 639 "$home/shots/span$i.png" 640 0 0 480)
  note "spanning seam (across, beside): $s"
  seam_ok "$s" && good=$((good + 1))
  sd=$(convert "$home/shots/span$i.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
  if awk -v a="$sd" -v b="$most" 'BEGIN{exit !(a > b)}'; then most=$sd busiest=$home/shots/span$i.png; fi
  [ "$i" -ge 5 ] && [ $good -ge 3 ] && break
  sleep 0.5
done
cp "$busiest" "$shots/wayland_span.png"
[ $good -ge 3 ] || fail "the spanning seam is broken in $((i - good)) of $i screenshots"
convert "$busiest" -crop 640x480+0+0 +repage "$tmp/left.png"
convert "$busiest" -crop 640x480+640+0 +repage "$tmp/right.png"
# Different stars on each side (the planet may be on neither).
d=$(compare -metric AE -fuzz 5% "$tmp/left.png" "$tmp/right.png" null: 2>&1 || true)
note "spanning: $d of 307200 pixels differ between the outputs"
[ "$d" -ge 2500 ] || fail "spanning shows the same picture on both outputs"
n=$(streams)
[ "$n" -eq 1 ] || fail "$n music streams play for two outputs, not one"
stop_term "$saver" "overlay"
[ "$(streams)" -eq 0 ] || fail "the music plays on after the end"

# The default mode with only WAYLAND_DISPLAY set is the overlay (no window in sway's tree), here
# in same mode: equal outputs show the same picture.
start err -same -no-sound -no-captions -no-photos
wait_outputs "same"
sleep 1.5  # past the opening fade, where nearly black outputs would match too easily
alike=0
halves_alike "$home/shots/same.png" outputs shot && alike=1
cp "$home/shots/same.png" "$shots/wayland_same.png"
[ $alike -eq 1 ] || fail "same mode does not show the same picture on both outputs"
as_user env SWAYSOCK="$sock" swaymsg -t get_tree | grep -q '"pid"' && fail "the default mode opened a window"
# A key, through a virtual keyboard, ends it.
sleep 1
input sleep:1 key:57
wait_exit "$saver" 10 || fail "a key did not end the overlay"
[ "$rc" -eq 0 ] || fail "status $rc after a key"

# Pointer, past the first 2 s (the X full-screen test covers those): one move sets the start and
# five clear ones do not end it, the sixth does. The cursor waits 5 pixels short of where the
# moves begin: the compositor sends no motion to the spot where the pointer is already, and the
# step is too small to count, whether the pointer's entering the overlay comes before the end of
# the 2 s (and is ignored) or after (and sets the start).
input move:895,200
start err --wayland-overlay -no-sound
wait_outputs "overlay"
sleep 2.5
input move:900,200 move:930,200 move:960,200 move:990,200 move:1020,200 move:1050,200
sleep 0.5
alive "$saver" || fail "five counted mouse moves ended the overlay"
input move:1080,200
wait_exit "$saver" 10 || fail "the sixth counted mouse move did not end the overlay"
[ "$rc" -eq 0 ] || fail "status $rc after the mouse moves"

# The wallpaper: both outputs drawn, no music, input passes it by. Under the opaque overlay the
# compositor stops its frame callbacks and it draws nothing (its -fps lines say 0.0).
start wall.log --wallpaper -fps -no-captions -no-photos
wallpaper=$saver
wait_outputs "wallpaper"
cp "$home/shots/o1.png" "$shots/wayland_wallpaper_1.png"
cp "$home/shots/o2.png" "$shots/wayland_wallpaper_2.png"
[ "$(streams)" -eq 0 ] || fail "the wallpaper plays music"
input move:300,200 click key:57
sleep 0.5
alive "$wallpaper" || fail "input ended the wallpaper"
# The overlay's first -fps line: it has been drawing for 2 s.
start over.log --wayland-overlay -no-sound -fps
for i in $(seq 600); do grep -q "frames per second" "$tmp/over.log" && break; sleep 0.1; done
grep -q "frames per second" "$tmp/over.log" || fail "the overlay over the wallpaper does not draw"
sleep 2.5
covered=$(wc -l <"$tmp/wall.log")
sleep 4.5
tail -n +"$((covered + 1))" "$tmp/wall.log" | grep -q "HEADLESS-1 0.0 HEADLESS-2 0.0" ||
  fail "the covered wallpaper goes on drawing: $(tail -n 3 "$tmp/wall.log")"
# A click ends the overlay; the wallpaper below stays.
input move:200,100 click
wait_exit "$saver" 10 || fail "a click did not end the overlay"
[ "$rc" -eq 0 ] || fail "status $rc after a click"
alive "$wallpaper" || fail "the click ended the wallpaper too"
sleep 4.5
tail -n 1 "$tmp/wall.log" | grep -Eq "HEADLESS-1 [1-9][0-9.]* HEADLESS-2 [1-9]" ||
  fail "the uncovered wallpaper does not draw again: $(tail -n 3 "$tmp/wall.log")"
stop_term "$wallpaper" "wallpaper"

# The README's swayidle line, with a 2 s timeout: idle starts the overlay, input stops it.
if command -v swayidle >/dev/null; then
  mark_outputs
  user_cmd
  "${U[@]}" PATH="$home/bin:/usr/bin:/bin" swayidle -w \
    timeout 2 'halcyra --wayland-overlay -no-sound & echo $! >"$XDG_RUNTIME_DIR/halcyra.pid"' \
    resume 'kill "$(cat "$XDG_RUNTIME_DIR/halcyra.pid")"' >>"$tmp/err" 2>&1 &
  idle=$!
  pids+=($idle)
  wait_outputs "swayidle's overlay"
  overlay=$(cat "$home/run/halcyra.pid")
  input move:20,20 move:25,25
  gone() { for i in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
  gone "$overlay" || fail "swayidle's resume did not end the overlay"
  kill "$idle"
  wait_exit "$idle" 10 || fail "swayidle did not end"
  later=$(cat "$home/run/halcyra.pid")  # the next timeout's, if it came first
  kill "$later" 2>/dev/null && gone "$later"
else
  note "swayidle is not installed: its line is not tried"
fi

# No compositor: one line, status 2.
for mode in --wayland-overlay --wallpaper; do
  st=0
  env -u DISPLAY XDG_RUNTIME_DIR="$tmp" WAYLAND_DISPLAY=halcyra-none "$halcyra" --pack "$home/bin/media.dat" "$mode" >"$tmp/out" 2>&1 || st=$?
  [ "$st" -eq 2 ] || fail "$mode without a compositor: status $st"
  [ "$(wc -l <"$tmp/out")" -eq 1 ] && grep -q "no Wayland compositor" "$tmp/out" ||
    fail "$mode without a compositor says: $(cat "$tmp/out")"
done

# (PulseAudio's client library keeps its own files under the same folder.)
[ ! -e "$home/config/halcyra" ] || fail "the store was written"
note "ok ($SECONDS s)"
