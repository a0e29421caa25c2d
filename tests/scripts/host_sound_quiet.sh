#!/usr/bin/env bash
# host_sound_quiet.sh BUILD SOURCE - a start without a sound card says in one line that it plays
# no music (and nothing when no music was asked for), and, without a session's runtime folder,
# leaves no files behind (the sound libraries would make ~/.config/pulse and /tmp/pulse-*).
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
source "$src/tests/scripts/host_common.bash"
start_xvfb 640x480

# Whether this machine can play at all: then the one line is not expected, the silence of the
# libraries and the clean home still are.
cards=no
grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null && cards=yes

run() {  # run NAME OPTIONS...: a few seconds of a window with a throwaway home and temp folder
  local what=$1; shift
  rm -rf "$tmp/home" "$tmp/t" && mkdir -p "$tmp/home" "$tmp/t"
  env -u XDG_RUNTIME_DIR -u PULSE_SERVER -u PULSE_RUNTIME_PATH -u ALSOFT_CONF HOME="$tmp/home" \
    XDG_CONFIG_HOME="$tmp/home/.config" TMPDIR="$tmp/t" \
    timeout -s TERM 4 "$halcyra" --pack "$build/media.dat" --window 200x150 "$@" 2>"$tmp/err.$what" >/dev/null
  [ -z "$(find "$tmp/home" "$tmp/t" -mindepth 1)" ] ||
    fail "$what: files left behind: $(find "$tmp/home" "$tmp/t" -mindepth 1 | head -n 5 | tr '\n' ' ')"
  grep -v -e '^AddressSanitizer' -e '^==' "$tmp/err.$what" > "$tmp/lines.$what" || true
}

run music -sound
if [ "$cards" = no ]; then
  [ "$(wc -l < "$tmp/lines.music")" -eq 1 ] || fail "music asked for, no card: $(wc -l < "$tmp/lines.music") lines: $(head -n 3 "$tmp/lines.music")"
  grep -q "playing no music" "$tmp/lines.music" || fail "the one line does not say so: $(cat "$tmp/lines.music")"
else
  ! grep -q -e '^ALSA lib' -e '^AL lib' "$tmp/lines.music" || fail "the sound libraries' errors are printed"
fi
run silent -no-sound
[ ! -s "$tmp/lines.silent" ] || fail "no music asked for, yet: $(head -n 3 "$tmp/lines.silent")"

# As an ordinary user of its own, as a locker runs the saver: nothing in its home, its temporary
# folder or /dev/shm (where the JACK library keeps a database per user even with no server).
if [ "$(id -u)" -eq 0 ]; then
  id halcyra-sound >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin halcyra-sound
  uid=$(id -u halcyra-sound) || fail "cannot create the user halcyra-sound"
  xhost "+si:localuser:halcyra-sound" >/dev/null || fail "xhost"
  rm -rf "/dev/shm/jack_db-$uid" "$tmp/uhome" "$tmp/ut"
  mkdir -p "$tmp/uhome" "$tmp/ut" && chown halcyra-sound "$tmp/uhome" "$tmp/ut" && chmod 755 "$tmp"
  env -u XDG_RUNTIME_DIR -u PULSE_SERVER -u ALSOFT_CONF HOME="$tmp/uhome" XDG_CONFIG_HOME="$tmp/uhome/.config" \
    XDG_CACHE_HOME="$tmp/uhome/.cache" TMPDIR="$tmp/ut" MESA_SHADER_CACHE_DISABLE=true \
    timeout -s TERM 4 runuser -u halcyra-sound -- "$halcyra" --pack "$build/media.dat" --window 200x150 -sound 2>"$tmp/err.user" >/dev/null
  [ -z "$(find "$tmp/uhome" "$tmp/ut" -mindepth 1)" ] ||
    fail "as a user: files left behind: $(find "$tmp/uhome" "$tmp/ut" -mindepth 1 | head -n 5 | tr '\n' ' ')"
  [ ! -e "/dev/shm/jack_db-$uid" ] || fail "as a user: /dev/shm/jack_db-$uid left behind"
  ! grep -q -e '^ALSA lib' -e '^AL lib' "$tmp/err.user" || fail "as a user: the sound libraries' errors are printed"
fi
note "OK (sound card: $cards)"
