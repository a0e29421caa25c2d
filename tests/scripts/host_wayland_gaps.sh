#!/usr/bin/env bash
# host_wayland_gaps.sh BUILD SOURCE - halcyra on Wayland compositors that lack the usual globals.
# On weston's headless backend (no seat) and its full-screen shell (no xdg-shell either) every
# mode says what the compositor lacks in one line with status 2, instead of crashing inside SDL;
# on a weston with a seat but no layer shell (nested in a headless sway, which lends it one) the
# plain mode falls back to full-screen windows and draws, without the decoration library's lines,
# and the layer-shell modes say that it would.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
for tool in weston sway setpriv; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
compositor_user halcyra-weston bin
cp "$halcyra" "$(dirname "$halcyra")/media.dat" "$home/bin/"
chmod -R a+rX "$home/bin"
halcyra=$home/bin/halcyra
# A prefix, not a function: a backgrounded function would be a subshell, and $! not the program.
U=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" LP_NUM_THREADS=2)
as_user() { "${U[@]}" "$@"; }
wait_socket() {  # name log
  local i
  for i in $(seq 100); do [ -S "$home/run/$1" ] && return 0; sleep 0.1; done
  fail "the compositor at $1 did not start: $(tail -n 5 "$2")"
}
# Runs halcyra on compositor $1 with the options after it; its status in $st, its lines in $tmp/out.
run() {  # socket options...
  local socket=$1; shift
  st=0
  as_user WAYLAND_DISPLAY="$socket" timeout -s TERM 60 "$halcyra" --pack "$home/bin/media.dat" "$@" \
    >"$tmp/out" 2>&1 || st=$?
  grep -v -e '^==' -e '^AddressSanitizer' "$tmp/out" >"$tmp/lines" || true
}

# Seat-less compositors: one line and status 2 in every mode, naming what is missing.
for shell in desktop-shell.so:"no seat (wl_seat" fullscreen-shell.so:"no window shell (xdg_wm_base)"; do
  socket=headless-${shell%%.*}
  "${U[@]}" weston --backend=headless-backend.so --shell="${shell%%:*}" --socket="$socket" --width=320 \
    --height=240 >"$tmp/$socket.log" 2>&1 &
  pids+=($!)
  wait_socket "$socket" "$tmp/$socket.log"
  for mode in "" --window --wayland-overlay --wallpaper; do
    run "$socket" $mode
    what="${shell%%:*} ${mode:-(no mode)}"
    [ "$st" -eq 2 ] || fail "$what: status $st: $(head -n 3 "$tmp/out")"
    [ "$(wc -l <"$tmp/lines")" -eq 1 ] || fail "$what: not one line: $(cat "$tmp/lines")"
    grep -qF "${shell#*:}" "$tmp/lines" || fail "$what: the line does not name the gap: $(cat "$tmp/lines")"
    case $mode in --wayland-overlay|--wallpaper)
      grep -q "no layer shell (zwlr_layer_shell_v1), which $mode needs" "$tmp/lines" ||
        fail "$what: $(cat "$tmp/lines")" ;;
    esac
    grep -qi gnome "$tmp/lines" && fail "$what: the line names a desktop: $(cat "$tmp/lines")"
  done
done

# A weston with a seat, lent by a headless sway, and no layer shell.
printf 'xwayland disable\n' >"$home/sway.conf"
chmod a+r "$home/sway.conf"
"${U[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$home/sway.conf" \
  >"$tmp/sway.log" 2>&1 &
pids+=($!)
for i in $(seq 100); do
  outer=$(cd "$home/run" && ls wayland-? 2>/dev/null | head -n1 || true)
  [ -n "$outer" ] && break
  sleep 0.1
done
[ -n "$outer" ] || fail "sway did not start: $(tail -n 5 "$tmp/sway.log")"
"${U[@]}" WAYLAND_DISPLAY="$outer" weston --backend=wayland-backend.so --use-pixman --socket=nested \
  --width=320 --height=240 >"$tmp/nested.log" 2>&1 &
pids+=($!)
wait_socket nested "$tmp/nested.log"
for mode in --wayland-overlay --wallpaper; do
  run nested $mode
  [ "$st" -eq 2 ] && grep -q "which $mode needs; halcyra without a mode falls back to full-screen windows" "$tmp/lines" ||
    fail "$mode on a compositor with windows: status $st: $(cat "$tmp/lines")"
done
# The plain mode draws in a full-screen window until SIGTERM; --fps's last line counts its frames.
"${U[@]}" WAYLAND_DISPLAY=nested "$halcyra" --pack "$home/bin/media.dat" -no-sound --fps >"$tmp/out" 2>&1 &
saver=$!
pids+=($saver)
sleep 4
kill -TERM "$saver"
wait_exit "$saver" 20 || fail "the fallback did not end on SIGTERM"
[ "$rc" -eq 0 ] || fail "the fallback: status $rc: $(tail -n 5 "$tmp/out")"
grep -q "first frame .* ticks in" "$tmp/out" || fail "the fallback drew nothing: $(cat "$tmp/out")"
grep -qi -e plugin -e decoration "$tmp/out" && fail "the decoration library spoke: $(cat "$tmp/out")"
note "ok ($SECONDS s)"
