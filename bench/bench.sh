#!/usr/bin/env bash
# Builds the benchmarks in build/ and prints every figure of a frame's cost: per-frame CPU and wall
# time of the whole Render and of each pass family (1, 2 and 3 displays at 1920x1080 offscreen on
# llvmpipe), instructions per frame outside rasterisation (callgrind), heap allocations per steady
# frame, start to first frame with its breakdown, and peak resident memory, each beside its target,
# then bench/peer.sh (Halcyra beside glplanet in real windows; HALCYRA_BENCH_PEER=0 leaves it out).
# Reports only: it never fails on a figure. HALCYRA_BENCH_QUICK=1 draws fewer frames; HALCYRA_JOBS
# limits the build.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${HALCYRA_BENCH_BUILD:-build}
if ! { cmake -S . -B "$build" -G Ninja >/dev/null &&
       cmake --build "$build" -j"${HALCYRA_JOBS:-4}" --target quality_frame_bench halcyra_media_pack >/dev/null; }; then
  echo "bench.sh: build failed" >&2; exit 1
fi
bench="$build/bench/quality_frame_bench"
pack="$build/media.dat"
frames=60; sweep=3600
if [ "${HALCYRA_BENCH_QUICK:-0}" = 1 ]; then frames=15; sweep=300; fi
unset DISPLAY WAYLAND_DISPLAY
cores=$(nproc)
echo "== Halcyra benchmarks on $cores cores ($(uname -m), $(date -u +%Y-%m-%dT%H:%MZ))"

# Names the program offsets the frame mode prints for the call sites behind Mesa's allocations.
sites_named() {
  while IFS= read -r line; do
    if [[ $line =~ \+0x([0-9a-f]+)$ ]]; then
      echo "$line  $(addr2line -f -C -e "$1" "0x${BASH_REMATCH[1]}" 2>/dev/null | head -1)"
    else
      echo "$line"
    fi
  done
}

for n in 1 2 3; do
  echo "== frame cost, $n display(s) at 1920x1080"
  "$bench" frames --pack "$pack" --size 1920x1080 --displays "$n" --frames "$frames" --warmup 10 |
    grep -v '^    /' | sites_named "$bench"
done

echo "== allocations across the scene (captions, photos, camera visits), 320x180"
"$bench" sweep --pack "$pack" --size 320x180 --frames "$sweep" --warmup 10 --time 0 | grep -v '^    /'

# Two of the processors this script may use, for the figures the goals give on 2 cores.
two=$(taskset -pc $$ 2>/dev/null | awk -F': ' '{print $2}' | tr ',' '\n' |
      awk -F- '{for (i = $1; i <= ($2 == "" ? $1 : $2); i++) print i}' | tail -2 | paste -sd,)
on_two() { if [ -n "$two" ]; then LP_NUM_THREADS=2 taskset -c "$two" "$@"; else LP_NUM_THREADS=2 "$@"; fi; }

echo "== start to first frame (on 2 cores: $two, LP_NUM_THREADS=2; median of 5)"
: >"${TMPDIR:-/tmp}/halcyra-startup.$$"
for i in 1 2 3 4 5; do
  on_two "$bench" startup --pack "$pack" --size 1920x1080 | tee -a "${TMPDIR:-/tmp}/halcyra-startup.$$"
done
awk '/start to first frame:/ {print $5}' "${TMPDIR:-/tmp}/halcyra-startup.$$" | sort -n |
  awk '{v[++n] = $1} END {if (n) printf "  median start to first frame: %.1f ms   target <= 250 ms\n", v[int((n + 1) / 2)]}'
rm -f "${TMPDIR:-/tmp}/halcyra-startup.$$"

echo "== peak resident memory (1920x1080 offscreen; a window beside glplanet's: bench/peer.sh)"
one=$("$bench" rss --pack "$pack" --size 1920x1080 --displays 1 --frames 30); echo "$one"
three=$("$bench" rss --pack "$pack" --size 1920x1080 --displays 3 --frames 30); echo "$three"
printf '%s\n%s\n' "$one" "$three" | awk -F': ' '/peak resident/ {split($3, a, " "); m[++n] = a[1]}
  END {if (n == 2 && m[1] > 0) printf "  three displays / one display: %.2f (each further display %+.1f MB)   target <= 1.30\n", m[2] / m[1], (m[2] - m[1]) / 2}'
restarts=$("$bench" restarts --pack "$pack" --size 1920x1080 --frames 4 --no-music); echo "$restarts"
echo "$restarts" | awk '/after stop/ {v[++n] = $5} END {if (n >= 3) printf "  growth from the second stop to the last: %+.1f MB   target: none\n", v[n] - v[2]}'

echo "== instructions per frame outside rasterisation (callgrind, drawing thread only)"
if command -v valgrind >/dev/null; then
  out=$(mktemp -d)
  cg_frames=5
  valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" --toggle-collect=BenchSteadyFrames \
    --separate-threads=yes "$bench" callgrind --pack "$pack" --size 1920x1080 --frames "$cg_frames" \
    --warmup 3 >"$out/log" 2>&1
  # Only the drawing thread runs inside BenchSteadyFrames; llvmpipe's rasteriser threads do not.
  main=$(ls "$out"/cg.out*-01 2>/dev/null | head -1)
  if [ -n "$main" ]; then
    total=$(callgrind_annotate "$main" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}')
    echo "  $((total / cg_frames)) instructions per frame on the drawing thread, 1 display of 1920x1080 ($cores cores)"
    echo "  per frame by where the code lives (self cost):"
    callgrind_annotate --inclusive=no --threshold=100 "$main" 2>/dev/null |
      awk -v f="$cg_frames" '/\[/ {gsub(",", "", $1); if ($1 !~ /^[0-9]+$/) next; o = $NF; gsub(/[][]/, "", o); sub(/.*\//, "", o);
        if (o == "???") o = "(llvmpipe JIT code)"; if (o ~ /quality_frame_bench/) o = "the saver (program)";
        s[o] += $1} END {for (o in s) if (s[o] / f >= 10000) printf "    %12d  %s\n", s[o] / f, o}' | sort -rn
    echo "  the saver's own functions, per frame (self cost):"
    callgrind_annotate --inclusive=no --threshold=100 "$main" 2>/dev/null |
      grep -E '^ *[0-9,]+ .*\[.*quality_frame_bench\]' | head -6 |
      sed -E 's/^ *([0-9,]+) \([^)]*\) +(\?\?\?:)?([^[]*) \[.*/\1 \3/' |
      awk -v f="$cg_frames" '{n = $1; gsub(",", "", n); $1 = ""; printf "    %12d %s\n", n / f, $0}'
  else
    echo "  callgrind produced no profile:"; tail -5 "$out/log"
  fi
  rm -rf "$out"
else
  echo "  valgrind is not installed"
fi

# The goals measured against the peer: frame cost, frame rate and a window's peak memory.
if [ "${HALCYRA_BENCH_PEER:-1}" = 1 ] && command -v Xvfb >/dev/null; then
  if [ "${HALCYRA_BENCH_QUICK:-0}" = 1 ]; then bench/peer.sh --seconds 8; else bench/peer.sh; fi
else
  echo "== the peer comparison (bench/peer.sh) is left out: HALCYRA_BENCH_PEER=0 or no Xvfb"
fi
exit 0
