# host_common.bash - shared by the host_*.sh window tests: a private X server on a free display,
# waiting for windows and exits with deadlines, and cleanup of everything started here.
# Sourced, not run: the test scripts set $build and $src first.

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

name=$(basename "$0" .sh)
fail() {
  echo "$name: FAIL: $*" >&2
  [ -s "$tmp/err" ] && tail -n 20 "$tmp/err" >&2
  exit 1
}
note() { echo "$name: $*"; }
# A command that ends the test through set -e says which it was.
trap 'echo "$name: FAIL: line $LINENO: $BASH_COMMAND (status $?)" >&2' ERR

halcyra=$build/host/linux/halcyra
# In the sanitizer build, leaks inside the window system's libraries (D-Bus under SDL, Mesa's
# driver unloaded at exit) are not ours and would turn every clean exit into a failure; the unit
# tests and the offscreen test keep leak detection on for our own code.
if [ "${name}" != host_offscreen ]; then export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"; fi
[ -x "$halcyra" ] || fail "no program at $halcyra"
# A window handed down from the calling screen saver would make every run embed itself.
unset XSCREENSAVER_WINDOW
export XDG_CONFIG_HOME=$tmp/config
mkdir -p "$XDG_CONFIG_HOME"
# The shared-scene record of a locker's window lives here, not in the machine's /tmp.
export XDG_RUNTIME_DIR=$tmp/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# Screenshots stay in the build tree for a person to look at.
shots=$build/test-shots
mkdir -p "$shots"

# test_user NAME [SHELL] - an ordinary user of the tests' own (lockers run no saver as root), made
# once and allowed on $DISPLAY.
test_user() {
  id -u "$1" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell "${2:-/bin/sh}" "$1" 2>>"$tmp/err" ||
    id -u "$1" >/dev/null 2>&1 || fail "cannot create the user $1"
  xhost +si:localuser:"$1" >/dev/null
}
# user_pids USER HOME - the processes of USER that this run started: those with this run's HOME
# (another checkout's run of the same test may share the user and the machine).
user_pids() {
  local p
  for p in $(pgrep -u "$1" 2>/dev/null || true); do
    { tr '\0' '\n' </proc/"$p"/environ; } 2>/dev/null | grep -qx "HOME=$2" && echo "$p"
  done
  return 0
}
# Compositors refuse root (sway) or want a user's own runtime folder: the Wayland tests run them as
# this system user, made if missing, with a home of the test's ($home: run/ private, config/ and
# any folders named) that it owns.
compositor_user() {  # NAME [FOLDER...]
  user=$1; shift
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
    fail "cannot create the user $user"
  chmod 755 "$tmp"
  home=$tmp/home
  local d
  mkdir -p "$home/run" "$home/config"
  for d in "$@"; do mkdir -p "$home/$d"; done
  chmod 700 "$home/run"
  chown -R "$user:" "$home"
}

# Starts Xvfb on a display number the server picks itself; sets DISPLAY.
start_xvfb() {  # WxH
  command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/setup.sh installs it)"
  local fd=$tmp/displayfd.$RANDOM
  Xvfb -displayfd 3 -screen 0 "$1"x24 -nolisten tcp -noreset 3>"$fd" >"$tmp/xvfb.log" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 100); do [ -s "$fd" ] && break; sleep 0.1; done
  [ -s "$fd" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$fd")
}

# Starts Xorg with the dummy driver and two 640x480 monitors side by side (Xvfb cannot show two
# monitors); sets DISPLAY. Without Xorg, or where Xorg may not start (it needs root), the test is
# skipped with a note: status 0 from the calling script.
start_xorg_two_monitors() {
  if ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    fail "Xorg and its dummy driver are not installed (scripts/setup.sh installs them)"
  fi
  cat >"$tmp/xorg.conf" <<'CONF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1280 480
  EndSubSection
EndSection
CONF
  mkdir -p "$tmp/xorg.d"
  Xorg -displayfd 3 -config "$tmp/xorg.conf" -configdir "$tmp/xorg.d" -noreset -nolisten tcp \
    -logfile "$tmp/xorg.log" -novtswitch -sharevts 3>"$tmp/xorg.fd" >"$tmp/xorg.out" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 100); do [ -s "$tmp/xorg.fd" ] && break; sleep 0.1; done
  if [ ! -s "$tmp/xorg.fd" ]; then
    # Xorg needs root (or a wrapper that allows it): without it the two-monitor tests cannot run,
    # which is a failure of the set-up, not a pass.
    fail "Xorg with the dummy driver did not start: $(tail -n 3 "$tmp/xorg.out")"
  fi
  export DISPLAY=:$(head -n1 "$tmp/xorg.fd")
  { xrandr --output DUMMY0 --mode 640x480 --pos 0x0 &&
    xrandr --addmode DUMMY1 640x480 &&
    xrandr --output DUMMY1 --mode 640x480 --right-of DUMMY0; } >"$tmp/xrandr.out" 2>&1 ||
    fail "xrandr could not set up two monitors: $(cat "$tmp/xrandr.out")"
  xrandr | grep -q "DUMMY1 connected 640x480+640+0" || fail "no second monitor: $(xrandr | grep connected)"
}

# Prints the ids of the windows named exactly $1, waiting up to $2 seconds for $3 of them.
wait_windows() {  # name seconds count
  local deadline=$((SECONDS + $2)) ids
  while [ $SECONDS -lt $deadline ]; do
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    if [ -n "$ids" ] && [ "$(echo "$ids" | wc -l)" -ge "${3:-1}" ]; then echo "$ids"; return 0; fi
    sleep 0.2
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end; its exit status goes to $rc. False on timeout.
wait_exit() {  # pid seconds
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
  rc=0
  wait "$1" || rc=$?
  return 0
}

# Mean brightness of an image region, 0 to 255.
brightness() {  # png [crop geometry]
  if [ -n "${2:-}" ]; then
    convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:int(255*mean)]' info:
  else
    convert "$1" -colorspace gray -format '%[fx:int(255*mean)]' info:
  fi
}

# Polls screenshots of the root until the region is no longer black (the first frames are up).
wait_drawn() {  # seconds png [crop]
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    import -window root "$2" 2>/dev/null || true
    if [ -s "$2" ] && [ "$(brightness "$2" "${3:-}")" -gt 0 ]; then return 0; fi
    sleep 0.2
  done
  return 1
}

# True when the left and right 640x480 halves of a screenshot match, within 8 tries: the two
# windows' swaps can fall between a screenshot's reads, and one untorn screenshot settles it.
# The last screenshot stays at $1.
halves_alike() {  # png what shoot-command...
  local png=$1 what=$2 i d
  shift 2
  for i in 1 2 3 4 5 6 7 8; do
    "$@" "$png"
    convert "$png" -crop 640x480+0+0 +repage "$tmp/left.png"
    convert "$png" -crop 640x480+640+0 +repage "$tmp/right.png"
    d=$(compare -metric AE -fuzz 10% "$tmp/left.png" "$tmp/right.png" null: 2>&1 || true)
    note "same mode: $d of 307200 pixels differ between the $what"
    if [ "$d" -lt 1000 ]; then return 0; fi
    sleep 0.3
  done
  return 1
}

# The seam between two images, column $2 of $1 against column $4 of $3, rows $5.. of $1 and
# $6.. of $3, $7 rows: prints "seam inner" (mean absolute grey differences across the seam and
# beside it, on each side the larger).
seam() {
  python3 - "$@" <<'PY'
import subprocess, sys
def col(img, x, y, h):
    return subprocess.run(["convert", img, "-crop", f"1x{h}+{x}+{y}", "+repage", "-colorspace",
                           "gray", "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
def mad(a, b):
    return sum(abs(p - q) for p, q in zip(a, b)) / len(a)
a, ax, b, bx, ay, by, h = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), \
    int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
across = mad(col(a, ax, ay, h), col(b, bx, by, h))
inner = max(mad(col(a, ax - 1, ay, h), col(a, ax, ay, h)), mad(col(b, bx, by, h), col(b, bx + 1, by, h)))
print(f"{across:.2f} {inner:.2f}")
PY
}

# True when the seam figures "across inner" show one continuous picture.
seam_ok() { python3 -c "import sys; a, i = map(float, sys.argv[1:3]); sys.exit(0 if a <= 2 * i + 2 else 1)" $1; }
