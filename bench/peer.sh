#!/usr/bin/env bash
# Halcyra beside the simplest peer, xscreensaver's glplanet: both in a real window of the same size
# under Xvfb (llvmpipe through GLX), on the same cores with the same llvmpipe thread count, runs
# alternated in pairs. Frames come from one preloaded swap counter, CPU and peak memory from /proc,
# so both programs are counted the same way. Prints each run, the medians and Halcyra/glplanet
# ratios beside the targets. Reports only: it never fails on a figure.
#   bench/peer.sh [--pairs N] [--seconds S] [--warmup S] [--sizes WxH,WxH] [--cycle]
# --cycle runs each program for a whole scene cycle (180 s unless --seconds says otherwise),
# samples CPU and frames every second, and prints besides the whole run the costliest 1 s and 5 s
# of CPU per frame, each against glplanet's whole run (whose cost hardly moves).
# Environment: HALCYRA_PEER_CORES (taskset list, default the last 4 cores), LP_NUM_THREADS (2),
# HALCYRA_PEER_GLPLANET (the glplanet program; default the installed one, else Debian's
# xscreensaver-gl-extra downloaded and unpacked into a temporary folder), HALCYRA_PEER_DELAY
# (glplanet's -delay in microseconds, default its own 20000), HALCYRA_PEER_HALCYRA (another
# halcyra program, e.g. an older build, instead of the build's), HALCYRA_PEER_PACK (its --pack),
# HALCYRA_BENCH_BUILD, HALCYRA_JOBS.
# glplanet draws through EGL on X11, Halcyra through SDL's GLX: both on llvmpipe, both presented
# by the X server, which runs on its own cores and is counted for neither.
set -uo pipefail
cd "$(dirname "$0")/.."

pairs=3; seconds=; warmup=5; sizes=1920x1080,1280x720; cycle=0
while [ $# -gt 0 ]; do
  case $1 in
    --cycle) cycle=1; shift ;;
    --pairs) pairs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "usage: bench/peer.sh [--pairs N] [--seconds S] [--warmup S] [--sizes WxH,WxH] [--cycle]" >&2; exit 2 ;;
  esac
done
if [ -z "$seconds" ]; then seconds=15; [ "$cycle" = 1 ] && seconds=180; fi
# A cycle starts where the scene does: only the start-up itself is left out.
[ "$cycle" = 1 ] && warmup=1

build=${HALCYRA_BENCH_BUILD:-build}
targets="halcyra halcyra_media_pack peer_swap_counter"
[ -n "${HALCYRA_PEER_HALCYRA:-}" ] && targets=peer_swap_counter
if ! { cmake -S . -B "$build" -G Ninja >/dev/null &&
       cmake --build "$build" -j"${HALCYRA_JOBS:-4}" --target $targets >/dev/null; }; then
  echo "peer.sh: build failed" >&2; exit 1
fi
halcyra=$(realpath "${HALCYRA_PEER_HALCYRA:-$build/host/linux/halcyra}")
halcyra_args=()
[ -n "${HALCYRA_PEER_PACK:-}" ] && halcyra_args=(--pack "$(realpath "$HALCYRA_PEER_PACK")")
counter=$(realpath "$build/bench/peer_swap_counter.so")
for tool in Xvfb taskset; do
  command -v "$tool" >/dev/null || { echo "peer.sh: $tool is not installed" >&2; exit 1; }
done

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

glplanet=${HALCYRA_PEER_GLPLANET:-}
if [ -z "$glplanet" ] && [ -x /usr/libexec/xscreensaver/glplanet ]; then glplanet=/usr/libexec/xscreensaver/glplanet; fi
if [ -z "$glplanet" ]; then
  if ! (cd "$tmp" && apt-get download xscreensaver-gl-extra >/dev/null 2>&1 &&
        dpkg -x xscreensaver-gl-extra_*.deb peer); then
    echo "peer.sh: cannot download xscreensaver-gl-extra (set HALCYRA_PEER_GLPLANET)" >&2; exit 1
  fi
  glplanet=$tmp/peer/usr/libexec/xscreensaver/glplanet
fi
delay=${HALCYRA_PEER_DELAY:-20000}

cores=${HALCYRA_PEER_CORES:-$(( $(nproc) > 4 ? $(nproc) - 4 : 0 ))-$(( $(nproc) - 1 ))}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
tick=$(getconf CLK_TCK)
unset WAYLAND_DISPLAY XSCREENSAVER_WINDOW
# The music plays into OpenAL's null device, mixed in real time as on a sound card, so its decode
# and mixing count; without a device Halcyra would run silent and skip them.
printf '[general]\ndrivers = null\n' >"$tmp/alsoft.conf"
export ALSOFT_CONF=$tmp/alsoft.conf
export XDG_CONFIG_HOME=$tmp  # Halcyra's default settings, not the user's stored ones

# One run: start the program, let it settle, then count swaps and CPU over the measured seconds.
# Prints "fps cpu_ms_per_frame peak_rss_kB".
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
swaps() { od -An -tu8 -N8 "$1" 2>/dev/null | tr -d ' ' || echo 0; }
run_one() {
  local name=$1 w=$2 h=$3 count=$tmp/swaps.$1
  rm -f "$count"
  local args
  if [ "$name" = halcyra ]; then
    args=("$halcyra" --window "${w}x${h}" "${halcyra_args[@]}")
  else
    args=("$glplanet" -geometry "${w}x${h}+0+0" -mode globe -delay "$delay")
  fi
  HALCYRA_SWAP_COUNT_FILE=$count LD_PRELOAD=$counter taskset -c "$cores" "${args[@]}" \
    >"$tmp/$name.log" 2>&1 &
  local pid=$!
  sleep "$warmup"
  local f0 c0 t0 f1 c1 t1 hwm
  f0=$(swaps "$count"); c0=$(cpu_ticks $pid); t0=$(date +%s.%N)
  local samples=$tmp/samples.$name
  echo "$t0 $f0 $c0" >"$samples"
  if [ "$cycle" = 1 ]; then
    local end
    end=$(awk -v t="$t0" -v s="$seconds" 'BEGIN {printf "%.3f", t + s}')
    while awk -v e="$end" -v n="$(date +%s.%N)" 'BEGIN {exit !(n + 1 <= e)}'; do
      sleep 1
      echo "$(date +%s.%N) $(swaps "$count") $(cpu_ticks $pid)" >>"$samples"
    done
    sleep "$(awk -v e="$end" -v n="$(date +%s.%N)" 'BEGIN {d = e - n; printf "%.3f", (d > 0 ? d : 0)}')"
  else
    sleep "$seconds"
  fi
  f1=$(swaps "$count"); c1=$(cpu_ticks $pid); t1=$(date +%s.%N)
  echo "$t1 $f1 $c1" >>"$samples"
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null
  if ! [ "${f1:-0}" -gt "${f0:-0}" ] 2>/dev/null; then
    echo "0 0 ${hwm:-0} 0 0 0 0"; echo "peer.sh: $name drew no frames:" >&2; tail -3 "$tmp/$name.log" >&2; return
  fi
  # The costliest 1 s and 5 s windows of the samples (CPU per frame), with their start, in
  # seconds since the program started.
  local peaks
  peaks=$(awk -v k="$tick" -v w="$warmup" '{t[NR] = $1; f[NR] = $2; c[NR] = $3}
    function peak(span,   i, j, best, at, cost) {
      best = 0; at = 0
      for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) if (t[j] - t[i] >= span - 0.05) {
        if (f[j] > f[i]) { cost = 1000 * (c[j] - c[i]) / k / (f[j] - f[i]); if (cost > best) { best = cost; at = t[i] - t[1] + w } }
        break }
      return sprintf("%.2f %.0f", best, at) }
    END {print peak(1), peak(5)}' "$samples")
  awk -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v t0="$t0" -v t1="$t1" -v k="$tick" -v m="${hwm:-0}" -v p="$peaks" \
    'BEGIN {printf "%.2f %.2f %d %s\n", f / (t1 - t0), 1000 * c / k / f, m, p}'
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "== Halcyra beside glplanet, real windows under Xvfb on llvmpipe, $(date -u +%Y-%m-%dT%H:%MZ)"
echo "   $(nproc) cores ($(uname -m)), both on cores $cores, LP_NUM_THREADS=$LP_NUM_THREADS, $pairs alternated pairs,"
echo "   ${warmup} s settling then ${seconds} s counted per run; glplanet -mode globe -delay $delay"
IFS=, read -r -a size_list <<<"$sizes"
for size in "${size_list[@]}"; do
  w=${size%x*}; h=${size#*x}
  Xvfb -displayfd 3 -screen 0 "${w}x${h}x24" -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  number=
  for _ in $(seq 300); do
    read -r number <"$tmp/display" 2>/dev/null
    [ -n "$number" ] && break
    sleep 0.1
  done
  if [ -z "$number" ]; then echo "peer.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; fi
  export DISPLAY=:$number
  echo "== ${w}x${h}"
  : >"$tmp/ratios"
  for p in $(seq "$pairs"); do
    if [ $((p % 2)) = 1 ]; then order="halcyra glplanet"; else order="glplanet halcyra"; fi
    for name in $order; do
      read -r fps cpu rss p1 a1 p5 a5 < <(run_one "$name" "$w" "$h")
      printf '  pair %d  %-8s  %6.2f fps  %6.2f CPU-ms/frame  peak RSS %4d MB' "$p" "$name" "$fps" "$cpu" $((rss / 1024))
      if [ "$cycle" = 1 ]; then printf '  costliest 1 s %6.2f (at %s s), 5 s %6.2f (from %s s)' "$p1" "$a1" "$p5" "$a5"; fi
      echo
      echo "$fps $cpu $rss $p1 $p5" >"$tmp/pair.$name"
    done
    read -r hf hc hr hp1 hp5 <"$tmp/pair.halcyra"; read -r gf gc gr gp1 gp5 <"$tmp/pair.glplanet"
    awk -v hf="$hf" -v hc="$hc" -v hr="$hr" -v gf="$gf" -v gc="$gc" -v gr="$gr" -v hp1="$hp1" -v hp5="$hp5" \
      'BEGIN {printf "%s %s %s %s %s %s %.3f %.3f %.3f %.3f\n", hf, hc, hr, gf, gc, gr, (gc > 0 ? hc / gc : 0), (gr > 0 ? hr / gr : 0),
              (gc > 0 ? hp1 / gc : 0), (gc > 0 ? hp5 / gc : 0)}' >>"$tmp/ratios"
  done
  col() { awk -v c="$1" '{print $c}' "$tmp/ratios" | median; }
  hf=$(col 1); hc=$(col 2); hr=$(col 3); gf=$(col 4); gc=$(col 5); gr=$(col 6); rc=$(col 7); rr=$(col 8)
  printf '  median    halcyra   %6.2f fps  %6.2f CPU-ms/frame  peak RSS %4d MB\n' "$hf" "$hc" $((${hr%.*} / 1024))
  printf '  median    glplanet  %6.2f fps  %6.2f CPU-ms/frame  peak RSS %4d MB\n' "$gf" "$gc" $((${gr%.*} / 1024))
  printf '  frame CPU  Halcyra/glplanet %.2f (median of the pairs'"'"' ratios)   target <= 0.80\n' "$rc"
  if [ "$cycle" = 1 ]; then
    printf '  costliest 5 s of Halcyra / glplanet'"'"'s whole run %.2f   target <= 1.00\n' "$(col 10)"
    printf '  costliest 1 s of Halcyra / glplanet'"'"'s whole run %.2f\n' "$(col 9)"
  fi
  awk -v hf="$hf" -v gf="$gf" 'BEGIN {
    if (gf > 30) printf "  frame rate Halcyra %.1f fps, glplanet %.1f fps   target >= 30 fps (glplanet gets more than 30)%s\n", hf, gf, (hf >= 30 ? "" : "  MISSED")
    else printf "  frame rate Halcyra %.1f fps, glplanet %.1f fps   target >= 30 fps applies only where glplanet gets more than 30\n", hf, gf }'
  printf '  peak RSS   Halcyra/glplanet %.2f (median of the pairs'"'"' ratios)   target <= 1.00\n' "$rr"
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=
done
exit 0
