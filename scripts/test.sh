#!/usr/bin/env bash
# Sets up and runs every test: once plain, once with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")

scripts/build.sh build-asan -DHALCYRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

if [ -f fuzz/CMakeLists.txt ]; then
  scripts/build.sh build-fuzz -DHALCYRA_FUZZ=ON -DHALCYRA_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  (cd build-fuzz && ctest --output-on-failure -j"$jobs")
fi
