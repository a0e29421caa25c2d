#!/usr/bin/env bash
# Sets up and runs every test: once plain, once with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug), and the fuzz targets briefly when there are any. Every stage runs; the exit status is
# non-zero if any of them failed. HALCYRA_JOBS sets the parallelism (default: all processors).
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || { echo "test.sh: package set-up failed" >&2; exit 1; }
jobs=${HALCYRA_JOBS:-$(nproc)}
export HALCYRA_JOBS=$jobs
# Tests never need a window system: keep a developer's display out of them.
unset DISPLAY WAYLAND_DISPLAY
failed=()

stage() {  # stage NAME BUILD_DIR [cmake options...]
  local name=$1 dir=$2; shift 2
  local start=$SECONDS
  echo "== $name: build"
  if ! scripts/build.sh "$dir" "$@"; then
    failed+=("$name build"); return
  fi
  local built=$SECONDS
  echo "== $name: test"
  if ! (cd "$dir" && ctest --output-on-failure --no-tests=ignore -j"$jobs" --timeout 900); then
    failed+=("$name tests")
  fi
  echo "== $name: build $((built - start)) s, tests $((SECONDS - built)) s"
}

stage plain build

# The Debian packages, once: built in a fresh Debian 12 root from Build-Depends alone, checked by
# lintian, installed into another fresh root and compared with the plain build's frames and pack.
if command -v lintian >/dev/null && command -v debootstrap >/dev/null; then
  start=$SECONDS
  echo "== package: build-dep and build in a fresh root, lintian, install into another"
  tests/package/debian_package.sh build . || failed+=("package")
  echo "== package: $((SECONDS - start)) s"
else
  failed+=("package: lintian or debootstrap missing (scripts/setup.sh installs them)")
fi

ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
  stage sanitize build-asan -DHALCYRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

if [ -f fuzz/CMakeLists.txt ]; then
  if command -v clang++ >/dev/null; then
    stage fuzz build-fuzz -DHALCYRA_FUZZ=ON -DHALCYRA_TESTS=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  else
    failed+=("fuzz: clang++ missing")
  fi
fi

if [ ${#failed[@]} -ne 0 ]; then
  printf 'test.sh: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "test.sh: all passed"
