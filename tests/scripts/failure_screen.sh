#!/usr/bin/env bash
# failure_screen.sh BUILD SOURCE - every way the pack can fail shows words, not a white box: a
# missing, empty, truncated pack, a directory, a wrong password, a damaged or missing required
# entry. Each frame is read back (the panel or picture holds text, the cause line is drawn under
# it) and the same cause is on stderr, once, with status 2.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
unset DISPLAY WAYLAND_DISPLAY
pack=$build/media.dat
packtool=$build/media/tool/halcyra-pack
[ -f "$pack" ] && [ -x "$packtool" ] || fail "media pack not built"

: >"$tmp/empty.dat"
head -c "$(($(stat -c %s "$pack") / 2))" "$pack" >"$tmp/truncated.dat"
mkdir "$tmp/folder.dat"
# 4 KB zeroed inside the planet mesh's data: the pack opens, the entry does not.
python3 - "$pack" "$tmp/damaged.dat" <<'PY'
import struct, sys, zipfile
src, dst = sys.argv[1:]
info = zipfile.ZipFile(src).getinfo("Planet.mdl")
data = bytearray(open(src, "rb").read())
n, e = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
start = info.header_offset + 30 + n + e + 2000
data[start:start + 4096] = bytes(4096)
open(dst, "wb").write(data)
PY
# A pack built without the layer file.
mkdir "$tmp/nolayers"
cp "$build"/media/pack/* "$tmp/nolayers/"
rm "$tmp/nolayers/Layers.txt"
env -u HALCYRA_PACK_PASSWORD "$packtool" build "$tmp/nolayers" "$tmp/nolayers.dat" >/dev/null

# name | pack | password | what stderr and the screen name
cases=(
  "missing|$tmp/none.dat||$tmp/none.dat: missing"
  "empty|$tmp/empty.dat||$tmp/empty.dat: empty"
  "truncated|$tmp/truncated.dat||$tmp/truncated.dat: not a media pack"
  "directory|$tmp/folder.dat||$tmp/folder.dat: a directory"
  "password|$pack|not-the-password|$pack: wrong password"
  "damaged|$tmp/damaged.dat||$tmp/damaged.dat: Planet.mdl: damaged"
  "nolayers|$tmp/nolayers.dat||$tmp/nolayers.dat: Layers.txt: missing"
)
W=640 H=360
for c in "${cases[@]}"; do
  IFS='|' read -r what file password cause <<<"$c"
  rc=0
  if [ -n "$password" ]; then
    HALCYRA_PACK_PASSWORD=$password "$halcyra" --offscreen --size ${W}x$H --pack "$file" --output "$tmp/$what" \
      2>"$tmp/err" || rc=$?
  else
    env -u HALCYRA_PACK_PASSWORD "$halcyra" --offscreen --size ${W}x$H --pack "$file" --output "$tmp/$what" \
      2>"$tmp/err" || rc=$?
  fi
  [ $rc -eq 2 ] || fail "$what: status $rc, not 2"
  [ "$(grep -c "^halcyra: $cause" "$tmp/err")" -eq 1 ] || fail "$what: stderr does not name '$cause' once"
  frame=$tmp/$what/frame_0000.png
  [ -s "$frame" ] || fail "$what: no frame"
  cp "$frame" "$shots/failure_$what.png"
  # The middle 60% x 40% holds a picture with words: dark on the whole, with bright strokes, and
  # the band under it holds the amber cause line.
  convert "$frame" -depth 8 rgb:- | python3 -c '
import sys
W, H = int(sys.argv[1]), int(sys.argv[2])
px = sys.stdin.buffer.read()
def region(x0, y0, x1, y1):
    out = []
    for y in range(int(y0 * H), int(y1 * H)):
        row = px[(y * W + int(x0 * W)) * 3:(y * W + int(x1 * W)) * 3]
        out += [tuple(row[i:i + 3]) for i in range(0, len(row), 3)]
    return out
panel = region(0.22, 0.32, 0.78, 0.68)
dark = sum(1 for p in panel if max(p) < 80) / len(panel)
bright = sum(1 for p in panel if min(p) > 150) / len(panel)
band = region(0.03, 0.71, 0.97, 0.9)
amber = sum(1 for r, g, b in band if r > 150 and g > 90 and b < 130 and r > b + 60)
ok = dark > 0.6 and 0.005 < bright < 0.3 and amber > 150
print("dark %.2f bright %.3f amber %d" % (dark, bright, amber))
sys.exit(0 if ok else 1)
' $W $H >"$tmp/measure" || fail "$what: the frame shows no readable screen ($(cat "$tmp/measure"))"
  note "$what: $(cat "$tmp/measure"): $(head -n 1 "$tmp/err")"
done
note ok
