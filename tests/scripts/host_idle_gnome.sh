#!/usr/bin/env bash
# halcyra --idle-watch in GNOME: gnome-shell 43 headless on Wayland with a virtual monitor, as an
# ordinary user in a D-Bus session. Mutter's idle monitor starts the saver after 3 s, which draws
# (its -fps line counts the frames), pointer motion through Mutter's remote-desktop API ends it
# with the watcher staying, an idle inhibitor of the session manager keeps the next one away at
# no CPU and lets it start as soon as it goes, GNOME's screen shield coming up ends it, and
# SIGTERM ends both with status 0.
# About 20 s; gnome-shell needs root to set up (a user, a mount namespace without logind's
# /run/systemd, where no logind answers).
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"

for tool in gnome-shell dbus-run-session dbus-daemon gdbus unshare setpriv; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || fail "python3-gi is not installed"
[ "$(id -u)" -eq 0 ] || fail "needs root to create the shell's user and mount namespace"
user=halcyra-gnome
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
  fail "cannot create the user $user"
chmod 755 "$tmp"
home=$tmp/home
mkdir -p "$home/run" "$home/bin"
chmod 700 "$home/run"
cp "$halcyra" "$(dirname "$halcyra")/media.dat" "$src/tests/scripts/gnome_session.py" \
  "$src/tests/scripts/idle_watch.bash" "$home/bin/"

cat >"$home/inner.sh" <<'INNER'
# Runs as the user inside the D-Bus session; says "ok" or "FAIL: why".
set -u
cd "$HOME"
fail() { echo "FAIL: $*"; tail -n 20 err 2>/dev/null; kill $(jobs -p) 2>/dev/null; exit 1; }
# A system bus of the shell's own, where it finds no logind, accounts or power services.
dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/system_bus" --nofork --nopidfile >/dev/null 2>&1 &
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system_bus"
LP_NUM_THREADS=2 gnome-shell --headless --virtual-monitor 1280x720 --wayland >shell.log 2>&1 &
shell=$!
for i in $(seq 300); do
  gdbus call --session --dest org.gnome.Mutter.IdleMonitor --object-path /org/gnome/Mutter/IdleMonitor/Core \
    --method org.gnome.Mutter.IdleMonitor.GetIdletime >/dev/null 2>&1 && break
  kill -0 $shell 2>/dev/null || fail "gnome-shell ended: $(tail -n 5 shell.log)"
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/wayland-0" ] || fail "gnome-shell serves no wayland-0: $(tail -n 5 shell.log)"
export WAYLAND_DISPLAY=wayland-0
py() { /usr/bin/python3 bin/gnome_session.py "$@"; }

t0=$SECONDS
XDG_CURRENT_DESKTOP=GNOME LP_NUM_THREADS=2 bin/halcyra --idle-watch --idle 3 -fps -no-sound 2>err &
watch=$!
source bin/idle_watch.bash

# Idle through Mutter's monitor starts the saver; it draws; remote input ends it.
s1=$(wait_saver 30) || fail "no saver 30 s after the watcher started"
[ $((SECONDS - t0)) -ge 2 ] || fail "the saver started before the idle delay"
grep -q "watching GNOME's idle monitor" err || fail "the watcher did not take GNOME's monitor"
sleep 3
py input || fail "no input through Mutter's remote desktop"
wait_gone "$s1" 10 || fail "input through Mutter's remote desktop did not end the saver"
kill -0 $watch 2>/dev/null || fail "the watcher ended with the saver"
rate=$(sed -n 's/.* ticks in [0-9.]* s (\([0-9.]*\) per second).*/\1/p' err | head -n1)
[ -n "$rate" ] && awk -v r="$rate" 'BEGIN{exit !(r >= 1)}' || fail "the saver drew no frames (rate '$rate')"
echo "note: the saver drew $rate frames a second"

# An idle inhibitor of the session manager: no saver while it holds, one as soon as it goes.
py manager release >sm.out 2>&1 &
for i in $(seq 50); do grep -q inhibited sm.out && break; sleep 0.1; done
grep -q inhibited sm.out || fail "the session manager did not start: $(cat sm.out)"
py input
s=$(savers); [ -z "$s" ] || wait_gone "$s" 10 || fail "input did not end the saver"
held_off 4.5 "the session was inhibited"
touch release
for i in $(seq 100); do grep -q released sm.out && break; sleep 0.1; done
grep -q released sm.out || fail "the inhibitor did not go"
t3=$SECONDS
s3=$(wait_saver 10) || fail "no saver after the inhibitor went"
[ $((SECONDS - t3)) -le 2 ] || fail "the saver waited $((SECONDS - t3)) s after the inhibitor went"

# GNOME's own screen shield (its blank, a lock) takes the screen: the saver gives way.
py shield || fail "no screen shield signal"
wait_gone "$s3" 10 || fail "the saver kept drawing under GNOME's screen shield"
kill -0 $watch 2>/dev/null || fail "the watcher ended with the shield"
sleep 1
[ -z "$(savers)" ] || fail "a saver started again under the shield"
# Back at the desk: input, then the next idle period brings the next saver.
py input
s3=$(wait_saver 15) || fail "no saver after the shield went and the session was idle again"

kill -TERM $watch
for i in $(seq 100); do kill -0 $watch 2>/dev/null || break; sleep 0.1; done
kill -0 $watch 2>/dev/null && fail "SIGTERM did not end the watcher"
wait $watch; rc=$?
[ $rc -eq 0 ] || fail "status $rc after SIGTERM"
wait_gone "$s3" 5 || fail "the saver outlived the watcher"
kill $(jobs -p) 2>/dev/null
echo ok
INNER
chown -R "$user:" "$home"
chmod -R a+rX "$home/bin"

timeout 240 unshare -m sh -c "mount -t tmpfs tmpfs /run/systemd && exec setpriv --reuid=$user \
  --regid=$(id -g "$user") --clear-groups env -i PATH=/usr/bin:/bin HOME=$home XDG_RUNTIME_DIR=$home/run \
  ASAN_OPTIONS=${ASAN_OPTIONS:-} dbus-run-session -- bash $home/inner.sh" >"$tmp/inner.out" 2>"$tmp/inner.err" || true
grep '^note: ' "$tmp/inner.out" | sed "s/^note: /$name: /" || true
cp "$home/err" "$tmp/err" 2>/dev/null || true
grep -q '^ok$' "$tmp/inner.out" || fail "$(grep -A20 '^FAIL' "$tmp/inner.out" || tail -n 5 "$tmp/inner.out" "$tmp/inner.err")"
note ok
