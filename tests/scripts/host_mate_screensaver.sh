#!/usr/bin/env bash
# halcyra under MATE's screen locker, as the package installs it: the locker lists the desktop
# entry of /usr/share/applications/screensavers (here a copy, found through XDG_DATA_DIRS), runs
# its command from /usr/libexec/xscreensaver (here the build's program, bound over that folder in
# a private mount namespace), and halcyra draws into the locker's window until the locker ends it.
set -euo pipefail
source "$(dirname "$0")/private_mounts.bash"
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
for tool in mate-screensaver mate-screensaver-command dbus-run-session gsettings runuser useradd; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

start_xvfb 320x240
user=halcyra-mate
test_user $user
chmod 755 "$tmp"
home=$tmp/home share=$tmp/share hacks=$tmp/hacks
mkdir -p "$home" "$share/applications/screensavers" "$hacks"
cp "$src/data/halcyra.desktop" "$share/applications/screensavers/"
cp "$halcyra" "$build/media.dat" "$hacks/"
[ ! -f "$build/earth.dat" ] || cp "$build/earth.dat" "$hacks/"
chmod -R a+rX "$share" "$hacks"
chown $user "$home"
mount --bind "$hacks" /usr/libexec/xscreensaver || fail "cannot bind $hacks over /usr/libexec/xscreensaver"

stop_user() { local p; for p in $(user_pids $user "$home"); do kill "$p" 2>/dev/null || true; done; }
trap 'stop_user; cleanup' EXIT
savers() { for p in $(user_pids $user "$home"); do [ "$(cat /proc/"$p"/comm 2>/dev/null)" = halcyra ] && echo "$p"; done; return 0; }

# One session bus for the locker and its commands; the README's settings that pick Halcyra alone
# (and no lock, which would ask this user for a password).
choose=(
  'gsettings set org.mate.screensaver mode single'
  "gsettings set org.mate.screensaver themes \"['screensavers-halcyra']\""
)
for line in "${choose[@]}"; do
  grep -qxF "$line" "$src/README.md" || fail "README.md does not show: $line"
done
{ printf '%s\n' "${choose[@]}"; cat; } >"$tmp/session.sh" <<'EOF'
gsettings set org.mate.screensaver lock-enabled false
mate-screensaver --no-daemon >"$LOG" 2>&1 &
for i in $(seq 100); do mate-screensaver-command --query >/dev/null 2>&1 && break; sleep 0.1; done
mate-screensaver-command --activate >/dev/null
# The test deactivates by creating this file, and ends the session by creating the other.
while [ ! -e "$TMP/deactivate" ]; do sleep 0.1; done
mate-screensaver-command --deactivate >/dev/null
while [ ! -e "$TMP/end" ]; do sleep 0.1; done
mate-screensaver-command --exit >/dev/null 2>&1 || true
EOF
chmod 644 "$tmp/session.sh"
chmod 777 "$tmp"
runuser -u $user -- env -i HOME="$home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin XDG_DATA_DIRS="$share:/usr/share" \
  XDG_CURRENT_DESKTOP=MATE LOG="$tmp/mate.log" TMP="$tmp" dbus-run-session -- sh "$tmp/session.sh" >"$tmp/session.log" 2>&1 &
pids+=($!)

saver=
for i in $(seq 200); do saver=$(savers | head -n 1); [ -n "$saver" ] && break; sleep 0.1; done
[ -n "$saver" ] || fail "the locker started no halcyra: $(grep -i -m 3 'error\|warn' "$tmp/mate.log" || true)"
window=$({ tr '\0' '\n' </proc/"$saver"/environ; } 2>/dev/null | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[ -n "$window" ] || fail "halcyra runs without the locker's window"
wait_drawn 30 "$tmp/drawn.png" || fail "nothing drawn in the locker's window"
cp "$tmp/drawn.png" "$shots/mate_screensaver.png"
touch "$tmp/deactivate"
for i in $(seq 100); do kill -0 "$saver" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$saver" 2>/dev/null || fail "halcyra still runs after the locker was deactivated"
touch "$tmp/end"
note "the locker ran halcyra in its window $window, which it drew, and ended it on deactivation"
note ok
