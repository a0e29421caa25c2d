# private_mounts.bash - sourced first by a test that mounts something: the test runs again inside
# a private mount namespace of its own, so that nothing it mounts shows outside it or outlives
# it. That needs root, which CI has: elsewhere the test fails, it does not skip.
if [ -z "${HALCYRA_PRIVATE_MOUNTS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "$(basename "$0" .sh): FAIL: needs root, for a mount namespace of its own" >&2; exit 1; }
  HALCYRA_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi
