#!/usr/bin/env bash
# Sets up, builds and runs Halcyra: full screen where there is a display, else the first minute
# offscreen to PNGs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: the first minute offscreen, a picture every 5 s from 5 s on (past the opening
  # fade) and a sheet of them.
  # fade) and a sheet of them. Status 2 (the failure screen, whose line says why) still draws them.
  status=0
  build/host/linux/halcyra --offscreen --time 5 --every 5 --frames 12 --output halcyra-frames \
    --contact-sheet halcyra-frames/contact-sheet.png || status=$?
  if [ "$status" -ne 1 ]; then
    echo "No display here, so Halcyra drew the first minute offscreen: a picture every 5 s in"
    echo "$PWD/halcyra-frames/frame_0000.png ... frame_0011.png (5 s to 60 s), and all of them on"
    echo "one sheet in $PWD/halcyra-frames/contact-sheet.png."
  fi
  exit "$status"
fi
exec build/host/linux/halcyra "$@"
