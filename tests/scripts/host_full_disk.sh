#!/usr/bin/env bash
# host_full_disk.sh BUILD SOURCE - what `--offscreen` writes onto a disk that fills up: PNG
# frames, a contact sheet, MP4 and WebM clips. Each run ends with status 1 and one line naming the
# file and the cause, the file it could not finish is gone, and what it wrote before is whole.
# The disk is a small tmpfs mounted in a private mount namespace, which needs root (CI is root).
set -euo pipefail
source "$(dirname "$0")/private_mounts.bash"
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
unset DISPLAY WAYLAND_DISPLAY
full=$tmp/full
mkdir "$full"
mount -t tmpfs -o size=64k,mode=0755 halcyra-full "$full" || fail "cannot mount a tmpfs on $full"
trap 'umount "$full" 2>/dev/null; cleanup' EXIT
run() { "$halcyra" --offscreen --size 320x180 --time 5 "$@" >"$tmp/out" 2>"$tmp/err"; }
# expect_full FILE - the run failed as it should, about FILE, which is not there.
expect_full() {
  local rc=$1 file=$2
  [ "$rc" -eq 1 ] || fail "status $rc writing $file: $(cat "$tmp/err")"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "more than one line writing $file: $(cat "$tmp/err")"
  grep -qF "halcyra: cannot " "$tmp/err" && grep -qF "$file: No space left on device" "$tmp/err" ||
    fail "the line does not name $file and the full disk: $(cat "$tmp/err")"
  [ ! -e "$file" ] || fail "the partly written $file is left"
}

# Frames: some fit; the one that did not is removed, the ones before are the frames a roomy disk gets.
rc=0; run --frames 12 --output "$full/png" || rc=$?
last=$(sed -n 's/.*cannot write \(.*\): No space.*/\1/p' "$tmp/err")
[ -n "$last" ] || fail "no frame named: $(cat "$tmp/err")"
expect_full $rc "$last"
run --frames 12 --output "$tmp/roomy"
kept=0
for f in "$full"/png/*.png; do
  cmp -s "$f" "$tmp/roomy/$(basename "$f")" || fail "$(basename "$f") on the full disk is not whole"
  kept=$((kept + 1))
done
[ "$kept" -ge 1 ] || fail "no frame fitted, so none was written whole"
note "$kept frames fitted before $(basename "$last"), which was removed"
rm -rf "${full:?}"/*

# A contact sheet larger than the disk, its frames elsewhere; then clips of either kind.
rc=0; run --frames 4 --every 1 --output "$tmp/frames" --contact-sheet "$full/sheet.png" || rc=$?
expect_full $rc "$full/sheet.png"
for clip in clip.mp4 clip.webm; do
  rc=0; run --frames 120 --video "$full/$clip" || rc=$?
  expect_full $rc "$full/$clip"
done
[ -z "$(ls -A "$full")" ] || fail "files left on the full disk: $(ls -A "$full")"
note ok
