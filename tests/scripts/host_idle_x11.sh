#!/usr/bin/env bash
# halcyra --idle-watch on a bare X server (Xvfb, no window manager, no locker): after 3 s without
# input the full-screen saver shows the scene, a mouse move ends it and the watcher stays, the
# next idle period starts another, a second watcher steps aside, a saver that dies leaves the
# watcher going, a client's XScreenSaverSuspend (as a video player holds the saver off) keeps it
# away at no CPU, and SIGTERM ends both with status 0 and gives the server its own saver timer
# back. Without GNOME or X, or where the X server is another compositor's Xwayland, the watcher
# says so and exits 2. About 21 s.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"

# Without a display or GNOME's monitor on a session bus: one line, status 2.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" \
  "$halcyra" --idle-watch >"$tmp/out" 2>"$tmp/nomon" || rc=$?
[ "$rc" -eq 2 ] || fail "status $rc without an idle monitor, not 2"
[ "$(wc -l <"$tmp/nomon")" -eq 1 ] && grep -q 'README' "$tmp/nomon" || fail "not one line: $(cat "$tmp/nomon")"
rc=0
"$halcyra" --idle-watch --idle 0 2>"$tmp/bad" || rc=$?
[ "$rc" -eq 2 ] && grep -q -- "--idle" "$tmp/bad" || fail "--idle 0 gave status $rc: $(cat "$tmp/bad")"

start_xvfb 640x480
# Under a Wayland compositor other than GNOME's, the X server is Xwayland, blind to most input:
# the same refusal.
rc=0
WAYLAND_DISPLAY=wayland-9 DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" "$halcyra" --idle-watch \
  2>"$tmp/xwayland" || rc=$?
[ "$rc" -eq 2 ] && [ "$(wc -l <"$tmp/xwayland")" -eq 1 ] || fail "under Xwayland: status $rc, $(cat "$tmp/xwayland")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus"  # no GNOME here: the X monitor is the one
xset s 600 600 blank
before=$(xset q | sed -n '/^Screen Saver:/,/cycle/p')

t0=$SECONDS
"$halcyra" --idle-watch --idle 3 -no-sound 2>>"$tmp/err" &
watch=$!
pids+=($watch)
source "$src/tests/scripts/idle_watch.bash"

# 1: idle for 3 s shows the scene.
s1=$(wait_saver 30) || fail "no saver 30 s after the watcher started"
elapsed=$((SECONDS - t0))
[ "$elapsed" -ge 2 ] || fail "the saver started after $elapsed s, before the idle delay"
wait_drawn 60 "$shots/idle_x11_scene.png" || fail "the saver's screen stayed black"
[ "$(savers | wc -l)" -eq 1 ] || fail "more than one saver: $(savers)"
note "saver after $elapsed s"
# A second watcher in the session (the user unit and the autostart entry both on) steps aside.
rc=0
"$halcyra" --idle-watch --idle 3 2>"$tmp/second" || rc=$?
[ "$rc" -eq 0 ] && grep -q "already runs in this session, process $watch" "$tmp/second" ||
  fail "a second watcher: status $rc, $(cat "$tmp/second")"

# 2: a mouse move ends it; the watcher stays; the next idle period starts another.
xdotool mousemove 100 100
wait_gone "$s1" 10 || fail "a mouse move did not end the saver"
kill -0 "$watch" || fail "the watcher ended with the saver"
s2=$(wait_saver 30 "$s1") || fail "no second saver after the next idle period"

# 3: a saver that dies leaves the watcher going; input and idle bring the next.
kill -KILL "$s2"
wait_gone "$s2" 10 || fail "the saver did not die"
sleep 1
kill -0 "$watch" || fail "the watcher ended when its saver died"
[ -z "$(savers)" ] || fail "a saver started again at once after one died"
grep -q 'ended on signal 9; watching on' "$tmp/err" || fail "no word of the saver's death"

# 4: a client suspends the server's saver (a video playing): input, then 6 s of idle with no
# saver and no CPU spent waiting; when the client lets go, the saver follows its delay.
python3 - 7 >"$tmp/suspend.out" 2>&1 <<'PY' &
import ctypes, sys, time
x11, xss = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXss.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
xss.XScreenSaverSuspend(display, 1)
x11.XSync(display, 0)
print("suspended", flush=True)
time.sleep(float(sys.argv[1]))
PY
suspender=$!
pids+=($suspender)
for i in $(seq 50); do grep -q suspended "$tmp/suspend.out" && break; sleep 0.1; done
grep -q suspended "$tmp/suspend.out" || fail "the suspending client did not start: $(cat "$tmp/suspend.out")"
xdotool mousemove 200 200
held_off 6 "a client suspended the server's saver"
wait "$suspender" || fail "the suspending client failed: $(cat "$tmp/suspend.out")"
s3=$(wait_saver 30) || fail "no saver after the suspension ended"

# 5: SIGTERM ends both, status 0, and the server's own saver settings are back.
kill -TERM "$watch"
wait_exit "$watch" 10 || fail "SIGTERM did not end the watcher"
[ "$rc" -eq 0 ] || fail "status $rc after SIGTERM"
wait_gone "$s3" 5 || fail "the saver outlived the watcher"
[ "$(xset q | sed -n '/^Screen Saver:/,/cycle/p')" = "$before" ] || fail "the server's saver settings were not given back"
if grep -v -e '^halcyra: watching the X screen-saver extension' -e 'ended on signal 9; watching on' \
  -e '^halcyra: no media pack' "$tmp/err" | grep -q .; then
  fail "unexpected messages"
fi
note ok
