#!/usr/bin/env bash
# halcyra --offscreen: frames are reproducible for a given command line, bad options get a plain
# message and a non-zero status, any accepted --time is reached quickly, and a pack's missing,
# damaged or oversized entries are each named in one line. Called with the build directory and
# the source directory.
set -euo pipefail
build=$1
out=$(mktemp -d)
export XDG_CONFIG_HOME=$out/config  # the frames must not depend on a user's stored settings
capture() { "$build/host/linux/halcyra" --offscreen --pack "$build/media.dat" "$@"; }
trap 'rm -rf "$out"' EXIT

fail() { echo "scene_capture: $*" >&2; exit 1; }

for bad in "--size 0x10" "--size 12" "--time -1" "--time abc" "--frames 0" "--seed x" "--bogus 1" "--output"; do
  # shellcheck disable=SC2086
  if capture $bad --output "$out/bad" >"$out/msg" 2>&1; then fail "accepted $bad"; fi
  grep -q "halcyra: " "$out/msg" || fail "no message for $bad"
done

# Any accepted time gives its still within a few seconds: past the limit the message says why,
# at the limit the wait is short (1.2 s here, 9 s under the sanitizers; 10^7 s took 272 s).
for bad in "--time 1e7" "--time 86400.5" "--time 86000 --every 100 --frames 6"; do
  # shellcheck disable=SC2086
  if capture $bad --size 16x16 --output "$out/bad" >"$out/msg" 2>&1; then fail "accepted $bad"; fi
  [ "$(grep -c "" "$out/msg")" -eq 1 ] && grep -q "a day" "$out/msg" || fail "$bad: $(cat "$out/msg")"
done
start=$(date +%s.%N)
capture --time 86400 --size 16x16 --output "$out/late" 2>/dev/null
took=$(python3 -c "import sys; print(round(float(sys.argv[2]) - float(sys.argv[1]), 2))" "$start" "$(date +%s.%N)")
echo "scene_capture: --time 86400 took $took s"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 60 else 1)" "$took" || fail "--time 86400 took $took s"

capture --size 96x64 --time 31 --frames 3 --seed 7 --output "$out/a" 2>/dev/null
capture --size 96x64 --time 31 --frames 3 --seed 7 --output "$out/b" 2>/dev/null
for i in 0000 0001 0002; do
  [ -s "$out/a/frame_$i.png" ] || fail "frame $i missing"
  cmp -s "$out/a/frame_$i.png" "$out/b/frame_$i.png" || fail "frame $i differs between runs"
done
[ ! -e "$out/a/frame_0003.png" ] || fail "one frame too many"

# Without a pack the saver still draws its error screen, naming the path it tried, and says so in
# its status (failure_screen.sh looks at the screens).
rc=0
capture --size 32x32 --pack "$out/none.dat" --output "$out/c" 2>"$out/msg" || rc=$?
[ $rc -eq 2 ] || fail "status $rc without a pack, not 2"
grep -q "halcyra: $out/none.dat: missing" "$out/msg" || fail "no message for a missing pack"
[ -s "$out/c/frame_0000.png" ] || fail "no error-screen frame without a pack"

# A default pack found nowhere: the line names every place looked at, not only the last.
mkdir -p "$out/alone"
cp "$build/host/linux/halcyra" "$out/alone/"
rc=0
"$out/alone/halcyra" --offscreen --size 32x32 -world halcyra --output "$out/d" 2>"$out/msg" || rc=$?
[ $rc -eq 2 ] || fail "status $rc without a default pack, not 2"
grep -q "halcyra: no media pack: looked for $out/alone/media.dat and /.*/media.dat$" "$out/msg" ||
  fail "the places searched are not all named: $(cat "$out/msg")"
# Damaged optional entries: the scene starts without them, and each is named once in a line, as
# many displays as there are.
"$build/media/tool/halcyra-pack" unpack "$build/media.dat" "$out/opt" >/dev/null
echo damaged > "$out/opt/Sun.png"
echo damaged > "$out/opt/Satellite01.mdl"
"$build/media/tool/halcyra-pack" build "$out/opt" "$out/opt.dat"
capture --size 64x36 --layout 64x36+0+0,64x36+64+0 --pack "$out/opt.dat" --time 60 --output "$out/e" 2>"$out/msg" ||
  fail "status $? with damaged optional entries: $(cat "$out/msg")"
for line in "Sun.png: not a picture Halcyra can show (damaged); it is drawn without it" \
            "Satellite01.mdl: not a model Halcyra can read (MS3D version 4); it is left out"; do
  [ "$(grep -cxF "halcyra: $line" "$out/msg")" -eq 1 ] || fail "not once: $line: $(cat "$out/msg")"
done
[ "$(grep -c "" "$out/msg")" -eq 3 ] || fail "more than the two lines and the summary: $(cat "$out/msg")"
# Entries whose directory claims more than an entry may hold: refused unread, and named.
python3 - "$build/media.dat" "$out/lying.dat" <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], 'rb').read())
i = d.find(b'PK\x01\x02')
while i >= 0:  # each central directory entry: its name at 46, its uncompressed size at 24
    n = struct.unpack_from('<H', d, i + 28)[0]
    if bytes(d[i + 46:i + 46 + n]) in (b'Sun.png', b'Satellite01.mdl'):
        struct.pack_into('<I', d, i + 24, 300 << 20)
    i = d.find(b'PK\x01\x02', i + 4)
open(sys.argv[2], 'wb').write(d)
PY
capture --size 64x36 --pack "$out/lying.dat" --time 60 --output "$out/f" 2>"$out/msg" || fail "status $? with lying entries"
for name in Sun.png Satellite01.mdl; do
  grep -q "^halcyra: $name: too large (it declares 300 MiB, more than the 256 MiB an entry may have); it is" "$out/msg" ||
    fail "$name's refusal is not said: $(cat "$out/msg")"
done
echo "scene_capture: ok"
