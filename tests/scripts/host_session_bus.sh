#!/usr/bin/env bash
# host_session_bus.sh BUILD SOURCE - a window start launches no session bus: under a bare X server
# (no DBUS_SESSION_BUS_ADDRESS, no user bus) no dbus-daemon is left behind and nothing claims the
# display for one; where the session has a bus, named by the variable or at $XDG_RUNTIME_DIR/bus,
# the saver is on it as before (the lockers of MATE and GNOME talk over it).
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
# Without dbus-launch nothing could be autolaunched and the bare case would prove nothing.
command -v dbus-launch >/dev/null || fail "dbus-launch is not installed (scripts/setup.sh installs dbus-x11)"
command -v dbus-send >/dev/null || fail "dbus-send is not installed"
start_xvfb 640x480
mkdir -p "$tmp/home"
export HOME=$tmp/home

# Starts the saver in a window with the environment given, waits for its window; sets $saver.
start_saver() {
  env "$@" "$halcyra" --window 200x150 -no-sound 2>>"$tmp/err" &
  saver=$!
  pids+=($saver)
  wait_windows Halcyra 60 >/dev/null || fail "$case: no window after 60 s"
}
stop_saver() {
  kill -TERM "$saver"
  wait_exit "$saver" 10 || fail "$case: SIGTERM did not end the saver"
  [ "$rc" -eq 0 ] || fail "$case: status $rc"
}
# True when process $2 holds a connection to the bus at address $1.
on_bus() {  # address pid
  local names n
  names=$(DBUS_SESSION_BUS_ADDRESS=$1 dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' | tr -d '"')
  for n in $names; do
    DBUS_SESSION_BUS_ADDRESS=$1 dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$n" 2>/dev/null |
      grep -q "uint32 $2\$" && return 0
  done
  return 1
}
# Starts a session bus listening at unix path $1.
start_bus() {
  env -u DISPLAY dbus-daemon --session --nofork --nopidfile --address="unix:path=$1" 2>>"$tmp/bus.err" &
  pids+=($!)
  local i
  for i in $(seq 50); do [ -S "$1" ] && return 0; sleep 0.1; done
  fail "$case: the test's session bus did not start"
}
# When process $1 started, in clock ticks since boot.
started() { awk '{print $22}' /proc/"$1"/stat 2>/dev/null || echo 0; }
# The session buses started since the saver $1 and whose environment names this test's display: an
# autolaunched one. (Display numbers come round again: an older bus of another X server's may name
# this one too.)
display_buses() {  # saver-start
  local p
  for p in $(pgrep -x dbus-daemon || true); do
    [ "$(started "$p")" -ge "$1" ] || continue
    { tr '\0' '\n' </proc/"$p"/environ; } 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && echo "$p"
  done
  true
}

case=bare
start_saver -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR
since=$(started "$saver")
stop_saver
buses=$(display_buses "$since")
[ -z "$buses" ] || fail "$case: a session bus was launched: $(ps -o pid=,args= -p "${buses//$'\n'/,}")"
! xprop -root _DBUS_SESSION_BUS_PID | grep -q '= ' || fail "$case: the display names a bus: $(xprop -root _DBUS_SESSION_BUS_PID)"
[ ! -e "$HOME/.dbus" ] || fail "$case: $HOME/.dbus was made"

case=address
start_bus "$tmp/session-bus"
start_saver DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/session-bus"
on_bus "unix:path=$tmp/session-bus" "$saver" || fail "$case: the saver is not on the session's bus"
stop_saver

case=user-bus
start_bus "$XDG_RUNTIME_DIR/bus"
start_saver -u DBUS_SESSION_BUS_ADDRESS
since=$(started "$saver")
on_bus "unix:path=$XDG_RUNTIME_DIR/bus" "$saver" || fail "$case: the saver is not on the user's bus"
stop_saver
[ -z "$(display_buses "$since")" ] || fail "$case: a session bus was launched"
note ok
