#!/usr/bin/env bash
# How far two builds' pictures lie apart: renders one wide set of offscreen frames with each
# binary and the same pack (sizes 320x180 to 1920x1080, one and two displays, moments across the
# cycle and the costliest stretch, several seeds), then prints each frame's largest channel
# difference and mean difference (of 255), the worst of both, and whether the set stays within
# the margin a change of pixels may take: no channel off by more than 2, no frame's mean over 0.1.
#   bench/frame_margin.sh [--quick] [--keep DIR] OLD_BINARY NEW_BINARY PACK [PACK...]
# Exit status 0 within the margin, 1 outside it, 2 for bad use. HALCYRA_JOBS renders in parallel
# (default 4); llvmpipe draws the same bytes whatever its thread count.
set -uo pipefail

quick=0 keep=
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1; shift ;;
    --keep) keep=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 3 ]; then
  echo "usage: bench/frame_margin.sh [--quick] [--keep DIR] OLD_BINARY NEW_BINARY PACK [PACK...]" >&2
  exit 2
fi
old=$(realpath "$1") new=$(realpath "$2"); shift 2
for f in "$old" "$new" "$@"; do
  [ -f "$f" ] || { echo "frame_margin.sh: no such file: $f" >&2; exit 2; }
done
command -v compare >/dev/null || { echo "frame_margin.sh: ImageMagick's compare is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=${keep:-$tmp/frames}
mkdir -p "$out"
unset DISPLAY WAYLAND_DISPLAY
export XDG_CONFIG_HOME=$tmp LP_NUM_THREADS=${LP_NUM_THREADS:-1}

# One line per run: name, then the offscreen options. Every run draws several moments, one
# picture every few scene seconds; the 1080p stretch at 19-31 s is where the scene costs most.
runs=$tmp/runs
{
  echo "s320-1 --size 320x180 --seed 1 --time 3 --every 7.3 --frames 17"
  echo "s320-2 --size 320x180 --seed 2 --time 5 --every 9.1 --frames 14"
  echo "s320-3 --size 320x180 --seed 3 --time 8 --every 11.7 --frames 10"
  echo "s640-1 --size 640x360 --seed 1 --time 4 --every 8.9 --frames 14"
  echo "s640-4 --size 640x360 --seed 4 --time 6 --every 12.3 --frames 10"
  echo "s1280-1 --size 1280x720 --seed 1 --time 2 --every 10.7 --frames 12"
  echo "s1280-5 --size 1280x720 --seed 5 --time 15 --every 13.1 --frames 8"
  echo "s1920-1 --size 1920x1080 --seed 1 --time 19 --every 2 --frames 7"
  echo "s1920-2 --size 1920x1080 --seed 2 --time 7 --every 17.9 --frames 7"
  echo "two-1 --layout 1280x720+0+0,640x360+1280+0 --seed 1 --time 3 --every 9.7 --frames 12"
  echo "two-3 --layout 960x540+0+0,960x540+960+0 --seed 3 --time 20 --every 6.1 --frames 6"
} >"$runs"
if [ "$quick" = 1 ]; then
  awk '{for (i = 1; i <= NF; i++) if ($i == "--frames") $(i + 1) = int(($(i + 1) + 2) / 3); print}' "$runs" >"$runs.q"
  mv "$runs.q" "$runs"
fi

render() {  # render BINARY TAG PACKNAME PACK NAME OPTIONS...
  local bin=$1 tag=$2 pname=$3 pack=$4 name=$5; shift 5
  local dir="$out/$pname/$tag/$name"
  mkdir -p "$dir"
  if ! "$bin" --offscreen --pack "$pack" -no-sound "$@" --output "$dir" >"$dir.log" 2>&1; then
    echo "frame_margin.sh: $tag $name failed:" >&2; tail -3 "$dir.log" >&2; return 1
  fi
}
export -f render
export out

status=0
report=$tmp/report
: >"$report"
for pack in "$@"; do
  pname=$(basename "$pack" .dat)
  pack=$(realpath "$pack")
  jobs_file=$tmp/jobs.$pname
  : >"$jobs_file"
  while read -r name opts; do
    for tag in old new; do
      bin=$old; [ "$tag" = new ] && bin=$new
      echo "render $bin $tag $pname $pack $name $opts" >>"$jobs_file"
    done
  done <"$runs"
  start=$(date +%s)
  if ! xargs -P "${HALCYRA_JOBS:-4}" -I{} bash -c '{}' <"$jobs_file"; then
    echo "frame_margin.sh: rendering failed" >&2; exit 2
  fi
  n=0
  for f in $(cd "$out/$pname/old" && find . -name '*.png' | sort); do
    a="$out/$pname/old/$f" b="$out/$pname/new/$f"
    if [ ! -f "$b" ]; then echo "frame_margin.sh: $pname: new build drew no $f" >&2; status=1; continue; fi
    # compare prints the metric in quantum units, then as a fraction of full scale.
    pae=$(compare -metric PAE "$a" "$b" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
    mae=$(compare -metric MAE "$a" "$b" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
    echo "$pname ${f#./} ${pae:-1} ${mae:-1}" >>"$report"
    n=$((n + 1))
  done
  echo "== $pname: $n frames compared (rendered in $(( $(date +%s) - start )) s with ${HALCYRA_JOBS:-4} jobs)"
done

awk '{pae = $3 * 255; mae = $4 * 255
      key = $1
      if (pae > 0.5 || mae > 0) moved[key]++
      total[key]++
      if (pae > worst_pae[key]) { worst_pae[key] = pae; at_pae[key] = $2 }
      if (mae > worst_mae[key]) { worst_mae[key] = mae; at_mae[key] = $2 }
      if (pae > 2.5 || mae >= 0.1) { bad[key]++; printf "  OUTSIDE %s %s: largest channel difference %.0f, mean %.6f\n", $1, $2, pae, mae } }
  END { for (k in total) {
          printf "  %s: %d of %d frames differ at all; worst channel difference %.0f (%s), worst frame mean %.6f (%s)%s\n",
            k, moved[k] + 0, total[k], worst_pae[k], (at_pae[k] == "" ? "-" : at_pae[k]), worst_mae[k],
            (at_mae[k] == "" ? "-" : at_mae[k]), (bad[k] ? "  OUTSIDE THE MARGIN" : "  within the margin (<= 2, < 0.1)")
          if (bad[k]) fail = 1 }
        exit fail }' "$report" || status=1
[ -n "$keep" ] && cp "$report" "$keep/report.txt"
exit $status
