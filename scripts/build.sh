#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh DIR [cmake options...]
# HALCYRA_JOBS sets the parallelism (default: the number of processors).
set -euo pipefail
dir=$1; shift
cd "$(dirname "$0")/.."
# A tree configured with another generator cannot be reused: start it afresh.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j"${HALCYRA_JOBS:-$(nproc)}"
