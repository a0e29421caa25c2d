#!/usr/bin/env bash
# halcyra inside a window that another program owns, as xscreensaver hands one over: by
# -window-id (hex), by XSCREENSAVER_WINDOW (decimal, and hex with no option), and -root. The
# picture follows the window's size, and the saver ends when the window is destroyed or on SIGTERM.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
start_xvfb 800x600

# A host window: xlogo's drawing area, a child window with no children of its own, at +41+31.
host_window() {
  xlogo -geometry 320x240+40+30 &
  host=$!
  pids+=($host)
  top=$(wait_windows xlogo 20) || fail "xlogo did not start"
  child=$(xwininfo -tree -id "$top" | awk '/child/{getline; print $1; exit}')
  [ -n "$child" ] || fail "no drawing area in xlogo"
}
start_saver() {
  "$halcyra" --pack "$build/media.dat" -no-sound "$@" 2>>"$tmp/err" &
  saver=$!
  pids+=($saver)
}
# xlogo's area is white until we draw over it: our scene is dark (it opens with a fade from black).
ours() {
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    import -window root "$tmp/shot.png" 2>/dev/null || true
    if [ -s "$tmp/shot.png" ]; then
      local b
      b=$(brightness "$tmp/shot.png" "$1")
      [ "$b" -lt 100 ] && return 0
    fi
    sleep 0.3
  done
  return 1
}

# -window-id in hex; the window grows; the window is destroyed.
host_window
start_saver -window-id "$child"
ours 300x220+51+41 || fail "nothing drawn into the window $child: $(cat "$tmp/err")"
cp "$tmp/shot.png" "$shots/embed_window.png"
xdotool windowsize "$top" 480 360
sleep 2
ours 120x100+381+281 || fail "the picture did not follow the window to 480x360"
cp "$tmp/shot.png" "$shots/embed_resized.png"
kill -0 "$saver" || fail "the saver ended when its window changed size"
kill "$host"
if ! wait_exit "$saver" 10; then
  # Where it is, for whoever reads the failure.
  command -v gdb >/dev/null && gdb -p "$saver" -batch -ex "thread apply all bt" >"$shots/embed_hang.txt" 2>&1
  fail "the saver outlived its window (threads in $shots/embed_hang.txt)"
fi
[ "$rc" -eq 0 ] || fail "status $rc after the window was destroyed"

# XSCREENSAVER_WINDOW in decimal with -root; SIGTERM.
host_window
XSCREENSAVER_WINDOW=$((child)) start_saver -root
ours 300x220+51+41 || fail "nothing drawn into XSCREENSAVER_WINDOW=$((child))"
kill -TERM "$saver"
wait_exit "$saver" 5 || fail "SIGTERM did not end the embedded saver within 5 s"
[ "$rc" -eq 0 ] || fail "status $rc after SIGTERM"

kill "$host"

# XSCREENSAVER_WINDOW in hex and no option at all: still embedded, into that window.
host_window
XSCREENSAVER_WINDOW=$child start_saver
ours 300x220+51+41 || fail "nothing drawn into XSCREENSAVER_WINDOW=$child"
[ -z "$(xdotool search --name '^Halcyra$' 2>/dev/null || true)" ] || fail "a window of its own was opened"
kill "$host"
wait_exit "$saver" 10 || fail "the saver outlived XSCREENSAVER_WINDOW"
[ "$rc" -eq 0 ] || fail "status $rc after XSCREENSAVER_WINDOW was destroyed"

# -root alone draws on the root window; the black root shows our frames by the -fps corner.
start_saver -root -fps
wait_drawn 60 "$tmp/shot.png" 120x30+0+0 || fail "nothing drawn on the root window"
cp "$tmp/shot.png" "$shots/embed_root.png"
kill -TERM "$saver"
wait_exit "$saver" 5 || fail "SIGTERM did not end the saver on the root window"
[ "$rc" -eq 0 ] || fail "status $rc after SIGTERM on the root"

# A window that does not exist: a plain message and status 1.
rc=0
"$halcyra" --pack "$build/media.dat" -no-sound -window-id 0x7fffff0 2>"$tmp/err2" || rc=$?
[ $rc -eq 1 ] && grep -q "no X window" "$tmp/err2" || fail "a missing window gave status $rc: $(cat "$tmp/err2")"

[ -z "$(ls -A "$XDG_CONFIG_HOME")" ] || fail "the store was written"
note ok
