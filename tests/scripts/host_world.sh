#!/usr/bin/env bash
# The world picks the pack: by default the Earth (earth.dat), -world halcyra or a stored World
# gives media.dat, --pack wins over both, and a program without earth.dat beside it or installed
# says so in one line when it starts drawing and draws media.dat.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
unset DISPLAY WAYLAND_DISPLAY
[ -f "$build/host/linux/earth.dat" ] || { note "built without xplanet-images: no earth.dat to choose"; exit 0; }

frame() {  # dir program args...
  local dir=$1 program=$2; shift 2
  "$program" --offscreen --size 96x54 --time 55 --seed 4 -no-captions -no-photos --output "$tmp/$dir" "$@" \
    >/dev/null 2>"$tmp/$dir.log" || fail "$dir: status $?: $(cat "$tmp/$dir.log")"
  grep -v "^halcyra: 1 frames of 1 display" "$tmp/$dir.log" >"$tmp/$dir.err" || true  # what it says beyond that
}
same() { cmp -s "$tmp/$1/frame_0000.png" "$tmp/$2/frame_0000.png"; }

frame default "$halcyra"
frame earth "$halcyra" --pack "$build/earth.dat"
frame halcyra "$halcyra" --pack "$build/media.dat"
frame world "$halcyra" -world halcyra
frame given "$halcyra" -world halcyra --pack "$build/earth.dat"
same default earth || fail "the default world does not draw earth.dat"
same world halcyra || fail "-world halcyra does not draw media.dat"
same given earth || fail "--pack does not win over -world"
same earth halcyra && fail "the two packs draw the same picture"
for f in default world given; do [ ! -s "$tmp/$f.err" ] || fail "$f says: $(cat "$tmp/$f.err")"; done

# A stored World is the run's world; -world overrides it for one run.
mkdir -p "$XDG_CONFIG_HOME/halcyra"
printf '[Settings]\nWorld=halcyra\n' >"$XDG_CONFIG_HOME/halcyra/halcyra.conf"
frame stored "$halcyra"
frame stored-earth "$halcyra" -world earth
same stored halcyra || fail "a stored World=halcyra does not draw media.dat"
same stored-earth earth || fail "-world earth does not win over the stored world"
rm -r "$XDG_CONFIG_HOME/halcyra"

# A program whose folder has media.dat alone (a build without xplanet-images, installed nowhere).
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ -f "$prefix/share/halcyra/earth.dat" ]; then note "earth.dat is installed in $prefix: no program without it to try"; note ok; exit 0; fi
mkdir "$tmp/bin"
cp "$halcyra" "$build/host/linux/media.dat" "$tmp/bin/"
frame alone "$tmp/bin/halcyra"
same alone halcyra || fail "without earth.dat the Earth world does not draw media.dat"
[ "$(wc -l <"$tmp/alone.err")" -eq 1 ] && grep -q "earth.dat" "$tmp/alone.err" ||
  fail "without earth.dat the saver says: $(cat "$tmp/alone.err")"
# A run that draws nothing (no display) says only why.
rc=0
env -u SDL_VIDEODRIVER "$tmp/bin/halcyra" --window >/dev/null 2>"$tmp/nodisplay.err" || rc=$?
[ $rc -eq 2 ] && [ "$(grep -cv -e '^==' -e '^AddressSanitizer' "$tmp/nodisplay.err")" -eq 1 ] &&
  grep -q "no display" "$tmp/nodisplay.err" || fail "without a display nor earth.dat: $(cat "$tmp/nodisplay.err")"
frame alone-halcyra "$tmp/bin/halcyra" -world halcyra
[ ! -s "$tmp/alone-halcyra.err" ] || fail "-world halcyra without earth.dat says: $(cat "$tmp/alone-halcyra.err")"
note ok
