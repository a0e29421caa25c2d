#!/usr/bin/env bash
# sound_music_reproducible.sh BUILD SOURCE - synthesising the music again gives the same bytes
# as the build's music.ogg. The time it took is printed for the reader; the build's cost is a
# benchmark's business, not a pass or fail on a shared machine.
set -euo pipefail
build=$(cd "$1" && pwd)
gen=$build/media/generators/music/halcyra-music
[ -x "$gen" ] && [ -f "$build/media/pack/music.ogg" ] || { echo "music.ogg not built"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

start=$(date +%s%N)
"$gen" "$tmp/music.ogg"
end=$(date +%s%N)
ms=$(( (end - start) / 1000000 ))
echo "synthesised, encoded and checked in $ms ms"
cmp "$tmp/music.ogg" "$build/media/pack/music.ogg" || { echo "FAIL: music.ogg differs between two runs"; exit 1; }
echo "1 passed, 0 failed"
