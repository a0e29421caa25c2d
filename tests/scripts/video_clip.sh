#!/usr/bin/env bash
# video_clip.sh BUILD SOURCE - `--video` clips, checked with FFmpeg's own tools: the streams,
# the duration and the frame size; frame N equals the PNG capture of frame N within the codec's
# error; the sound is the music at the same scene time, at the stored volume, goes on across the
# end of the loop as the saver plays it, and rises from silence with the picture's opening fade
# in a clip from the start; an MP4 has its index before its media.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
unset DISPLAY WAYLAND_DISPLAY
command -v ffprobe >/dev/null || fail "ffprobe is not installed (scripts/setup.sh installs ffmpeg)"
run() { env -u HALCYRA_PACK_PASSWORD "$halcyra" --offscreen --pack "$build/media.dat" "$@" 2>>"$tmp/err"; }
probe() { ffprobe -v error -show_entries "$2" -of default=noprint_wrappers=1 "$1"; }

T=30
run --size 160x90 --time $T --frames 16 --output "$tmp/png"
run --size 160x90 --time $T --frames 30 --video "$tmp/clip.webm"
[ "$(probe "$tmp/clip.webm" stream=codec_name | tr '\n' ' ')" = "codec_name=vp9 codec_name=opus " ] ||
  fail "webm streams: $(probe "$tmp/clip.webm" stream=codec_name)"
[ "$(probe "$tmp/clip.webm" stream=width,height | head -n 2 | tr '\n' ' ')" = "width=160 height=90 " ] || fail "frame size"
duration=$(probe "$tmp/clip.webm" format=duration | cut -d= -f2)
python3 -c "import sys; d = float(sys.argv[1]); sys.exit(0 if 0.95 <= d <= 1.1 else 1)" "$duration" ||
  fail "duration $duration s, not 1 s"

# Frame 15 of the clip against the PNGs of frames 15 and 0: close to its own, further from another.
ffmpeg -v error -i "$tmp/clip.webm" -vf 'select=eq(n\,15)' -frames:v 1 "$tmp/f15.png"
psnr() { { compare -metric PSNR "$1" "$2" null: 2>&1 || true; } | cut -d' ' -f1; }
own=$(psnr "$tmp/f15.png" "$tmp/png/frame_0015.png")
other=$(psnr "$tmp/f15.png" "$tmp/png/frame_0000.png")
python3 -c "import sys; o, x = map(float, sys.argv[1:]); sys.exit(0 if o >= 28 and o > x + 3 else 1)" "$own" "$other" ||
  fail "frame 15: PSNR $own dB against its PNG, $other dB against frame 0"
note "frame 15: PSNR $own dB against its PNG, $other dB against frame 0"
cp "$tmp/f15.png" "$shots/clip_frame15.png"

# The sound: the pack's music decoded by FFmpeg, looped, from the clip's scene time on.
"$build/media/tool/halcyra-pack" extract "$build/media.dat" music.ogg "$tmp/music.ogg"
pcm() { ffmpeg -v error -i "$1" -ar 48000 -ac 2 -f s16le -; }
pcm "$tmp/music.ogg" >"$tmp/music.raw"
loop=$(python3 -c "import os, sys; print(os.path.getsize(sys.argv[1]) / 4 / 48000)" "$tmp/music.raw")
# A second clip across the end of the loop, and one at half the volume.
seam=$(python3 -c "import sys; print(round(float(sys.argv[1]) - 0.5, 2))" "$loop")
run --size 64x36 --time "$seam" --frames 30 -volume 100 --video "$tmp/seam.webm"
run --size 64x36 --time $T --frames 30 -volume 50 --video "$tmp/half.webm"
run --size 64x36 --time $T --frames 30 -volume 100 --video "$tmp/full.webm"
run --size 64x36 --time 0 --frames 60 -volume 100 --video "$tmp/start.webm"
for c in clip seam half full start; do pcm "$tmp/$c.webm" >"$tmp/$c.raw"; done
python3 - "$tmp" "$T" "$seam" <<'PY' >"$tmp/sound" || fail "the clip's sound: $(cat "$tmp/sound")"
import array, math, sys
tmp, T, seam = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
def load(name):
    a = array.array("h")
    with open(f"{tmp}/{name}.raw", "rb") as f:
        a.frombytes(f.read())
    return a
music = load("music")
n = len(music) // 2
def snr(clip, start, gain=1.0, fade=0.0):
    # Against the music from `start` seconds on, wrapping at its end, over the clip's middle;
    # before `fade` seconds of scene time it rises from 0 in a straight line.
    s0 = round(start * 48000)
    sig = err = 0.0
    for j in range(2400, min(len(clip) // 2, 96000) - 2400):
        level = min(1.0, (s0 + j) / (fade * 48000)) if fade else 1.0
        for c in (0, 1):
            want = gain * level * music[((s0 + j) % n) * 2 + c]
            sig += want * want
            err += (clip[j * 2 + c] - want) ** 2
    return 10 * math.log10(sig / max(err, 1.0))
def rms(clip):
    return math.sqrt(sum(x * x for x in clip) / max(len(clip), 1))
at = snr(load("full"), T)
across = snr(load("seam"), seam)
late = snr(load("full"), T + 0.25)
stored = snr(load("clip"), T, 0.5)  # the default volume, 50
ratio = rms(load("half")) / rms(load("full"))
faded, unfaded = snr(load("start"), 0, fade=2.0), snr(load("start"), 0)
print(f"SNR {at:.1f} dB at the scene time (0.25 s later: {late:.1f} dB), {across:.1f} dB across the loop's end, "
      f"{stored:.1f} dB at the default volume; -volume 50 gives {ratio:.3f} of -volume 100; "
      f"from the start {faded:.1f} dB against the music fading in over 2 s, {unfaded:.1f} dB against it at level")
ok = at > 12 and across > 12 and stored > 12 and late < 3 and abs(ratio - 0.5) < 0.03 and faded > 12 and unfaded < 6
sys.exit(0 if ok else 1)
PY
note "$(cat "$tmp/sound")"

# MP4: H.264 and AAC; an odd size loses its last column and row.
run --size 161x91 --time $T --frames 15 --video "$tmp/clip.mp4"
[ "$(probe "$tmp/clip.mp4" stream=codec_name | tr '\n' ' ')" = "codec_name=h264 codec_name=aac " ] || fail "mp4 streams"
[ "$(probe "$tmp/clip.mp4" stream=width,height | head -n 2 | tr '\n' ' ')" = "width=160 height=90 " ] || fail "mp4 size"
# The top-level boxes in file order: the index (moov) before the media (mdat), so that a player
# can start the clip from its first bytes.
boxes=$(python3 - "$tmp/clip.mp4" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, names = 0, []
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if size == 1:
        size = struct.unpack(">Q", data[at + 8:at + 16])[0]
    names.append(kind.decode("latin-1"))
    if size < 8:
        break
    at += size
print(" ".join(names))
PY
)
[[ "$boxes" == *moov*mdat* ]] || fail "the MP4's index is not before its media: $boxes"
# ... and a player reading it from a pipe, which cannot seek, decodes every frame.
decoded=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
  -of csv=p=0 -i pipe:0 <"$tmp/clip.mp4")
[ "$decoded" = 15 ] || fail "from a pipe, $decoded frames of 15"
rc=0
run --size 64x36 --video "$tmp/clip.avi" || rc=$?
[ $rc -eq 1 ] && grep -q "must end in .webm" "$tmp/err" || fail "an unknown clip type was accepted"
note ok
