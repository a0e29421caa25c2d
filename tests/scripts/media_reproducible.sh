#!/usr/bin/env bash
# media_reproducible.sh BUILD SOURCE - generating the pack again gives the same bytes: every
# generated entry (the music included), and the packed media.dat, match the build's own; so do the
# Earth pack's entries and earth.dat, which the pack tool's check passes, when the build made one.
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
gen=$build/media/generators/halcyra-mediagen
tool=$build/media/tool/halcyra-pack
[ -x "$gen" ] && [ -x "$tool" ] && [ -f "$build/media.dat" ] || { echo "media pack not built"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

entries=$(sed -n '/set(HALCYRA_GENERATED_ENTRIES/,/)/p' "$src/media/generators/entries.cmake" | sed '1d;$d')
mkdir "$tmp/pack"
# Text entries and the music come from elsewhere; take them from the build.
cp "$build"/media/pack/* "$tmp/pack/"
for e in $entries; do rm -f "$tmp/pack/$e"; done

start=$(date +%s%N)
# shellcheck disable=SC2086
"$gen" "$tmp/pack" $entries
end=$(date +%s%N)
echo "generated $(echo $entries | wc -w) entries in $(( (end - start) / 1000000 )) ms"

# The music too, when its synthesiser is built (it takes the output path).
music=$build/media/generators/music/halcyra-music
if [ -x "$music" ] && [ -f "$build/media/pack/music.ogg" ]; then
  rm -f "$tmp/pack/music.ogg"
  "$music" "$tmp/pack/music.ogg" > /dev/null
  entries="$entries music.ogg"
fi

fail=0
for e in $entries; do
  cmp -s "$tmp/pack/$e" "$build/media/pack/$e" || { echo "FAIL: $e differs between two runs"; fail=1; }
done
env -u HALCYRA_PACK_PASSWORD "$tool" build "$tmp/pack" "$tmp/media.dat"
cmp -s "$tmp/media.dat" "$build/media.dat" || { echo "FAIL: media.dat differs"; fail=1; }
cmp -s "$build/media.dat" "$build/host/linux/media.dat" || { echo "FAIL: the copy beside the program differs"; fail=1; }

if [ -f "$build/earth.dat" ]; then
  earth=$(sed -n '/set(HALCYRA_EARTH_ENTRIES/,/)/p' "$src/media/generators/entries.cmake" | sed '1d;$d')
  maps=$(sed -n 's/^HALCYRA_EARTH_MAPS_DIR:PATH=//p' "$build/CMakeCache.txt")
  mkdir "$tmp/earth"
  cp "$build"/media/earth-pack/* "$tmp/earth/"
  for e in $earth; do rm -f "$tmp/earth/$e"; done
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  "$gen" --earth "$maps" "$tmp/earth" $earth
  end=$(date +%s%N)
  echo "generated the Earth's $(echo $earth | wc -w) entries in $(( (end - start) / 1000000 )) ms"
  for e in $earth; do
    cmp -s "$tmp/earth/$e" "$build/media/earth-pack/$e" || { echo "FAIL: earth $e differs between two runs"; fail=1; }
  done
  for e in $(ls "$build/media/pack"); do
    case " $(echo $earth) Texts.txt Layers.txt " in *" $e "*) continue ;; esac
    cmp -s "$build/media/pack/$e" "$build/media/earth-pack/$e" || { echo "FAIL: earth.dat's $e is not the default pack's"; fail=1; }
  done
  env -u HALCYRA_PACK_PASSWORD "$tool" build "$tmp/earth" "$tmp/earth.dat"
  cmp -s "$tmp/earth.dat" "$build/earth.dat" || { echo "FAIL: earth.dat differs"; fail=1; }
  cmp -s "$build/earth.dat" "$build/host/linux/earth.dat" || { echo "FAIL: the Earth pack beside the program differs"; fail=1; }
  "$tool" check "$build/earth.dat" || { echo "FAIL: halcyra-pack check earth.dat"; fail=1; }
  cmp -s "$build/media/earth-pack/Halcyra.jpg" "$build/media/pack/Halcyra.jpg" && { echo "FAIL: earth.dat has Halcyra's map"; fail=1; }
fi
[ $fail -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
