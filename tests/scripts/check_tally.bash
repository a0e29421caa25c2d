# A scratch folder and a tally of named checks for the media scripts: `check NAME COMMAND...`
# runs one, `tally` prints the count and fails if any check did.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $name"; failed=$((failed + 1)); fi
}
tally() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
