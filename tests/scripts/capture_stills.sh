#!/usr/bin/env bash
# capture_stills.sh BUILD SOURCE - a still at scene time T shows what the saver shows T seconds
# after it starts: it equals frame T*30 of a capture from 0, captions, photos and their noise
# included, and so does every --every picture on the way.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
unset DISPLAY WAYLAND_DISPLAY
run() { env -u HALCYRA_PACK_PASSWORD "$halcyra" --offscreen --pack "$build/media.dat" --size 96x54 "$@" 2>>"$tmp/err"; }

# 9 s in: the first photo group is open, its noise and scan bar running, under a caption's end.
run --frames 271 --output "$tmp/from0"
run --time 9 --output "$tmp/still"
run --time 4 --every 5 --frames 2 --output "$tmp/every"
cmp -s "$tmp/from0/frame_0270.png" "$tmp/still/frame_0000.png" || fail "the still at 9 s is not frame 270"
cmp -s "$tmp/from0/frame_0270.png" "$tmp/every/frame_0001.png" || fail "--every 5 from 4 s does not reach frame 270"
cmp -s "$tmp/from0/frame_0120.png" "$tmp/every/frame_0000.png" || fail "the first --every picture is not frame 120"
# The overlay is really in the still: without the photos its lower left corner changes.
run --time 9 -no-photos --output "$tmp/nophotos"
diff=$(compare -metric AE -crop 40x24+0+30 "$tmp/still/frame_0000.png" "$tmp/nophotos/frame_0000.png" null: 2>&1 || true)
[ "${diff%% *}" -gt 100 ] || fail "the still at 9 s shows no photo ($diff pixels differ)"
cp "$tmp/still/frame_0000.png" "$shots/still_9s.png"
note ok
