#!/usr/bin/env bash
# Sets up, builds and runs Halcyra: full screen where there is a display, else offscreen to PNGs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
exec build/host/linux/halcyra "$@"
