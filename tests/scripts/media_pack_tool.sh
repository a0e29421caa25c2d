#!/usr/bin/env bash
# media_pack_tool.sh BUILD SOURCE - halcyra-pack builds a pack from a folder, lists it, checks
# it and extracts entries; it refuses bad input with a plain message and never prints the
# password.
set -uo pipefail
build=$(cd "$1" && pwd)
tool=$build/media/tool/halcyra-pack
password=$(sed -n 's/^HALCYRA_PACK_PASSWORD:STRING=//p' "$build/CMakeCache.txt")
source "$(dirname "$0")/check_tally.bash"

mkdir -p "$tmp/in/sub"
printf 'Sphere Texture(Clouds.png) *\n' > "$tmp/in/Layers.txt"
seq 1 20000 > "$tmp/in/Numbers.BIN"          # compresses: deflated
head -c 3000 /dev/zero | tr '\0' 'x' > "$tmp/in/sub/ignored.txt"
: > "$tmp/in/empty.dat"
printf 'hidden' > "$tmp/in/.hidden"
"$tool" build "$tmp/in" "$tmp/a.dat" > "$tmp/out.txt" 2>&1
check "build succeeds" test $? -eq 0
"$tool" build "$tmp/in" "$tmp/b.dat" >> "$tmp/out.txt" 2>&1
check "two builds are byte-identical" cmp -s "$tmp/a.dat" "$tmp/b.dat"

"$tool" list "$tmp/a.dat" > "$tmp/list.txt" 2>&1
check "list names the three top-level files" test "$(grep -c -E ' (Layers.txt|Numbers.BIN|empty.dat)$' "$tmp/list.txt")" -eq 3
check "list skips hidden files and folders" bash -c "! grep -q -E 'hidden|ignored' '$tmp/list.txt'"
"$tool" check "$tmp/a.dat" > "$tmp/check.txt" 2>&1
check "check reads every entry, then wants what the saver needs" test $? -eq 1
check "check names the saver's missing entries" grep -q -F "Layers.txt names Clouds.png: missing" "$tmp/check.txt"

mkdir "$tmp/x" && cd "$tmp/x"
"$tool" extract "$tmp/a.dat" numbers.bin out.bin
check "extract is case-insensitive and exact" cmp -s out.bin "$tmp/in/Numbers.BIN"
"$tool" extract "$tmp/a.dat" Layers.txt
check "extract defaults to the entry name" cmp -s Layers.txt "$tmp/in/Layers.txt"
"$tool" extract "$tmp/a.dat" empty.dat - > empty.out
check "an empty entry extracts to stdout" test -f empty.out -a ! -s empty.out

"$tool" unpack "$tmp/a.dat" "$tmp/unpacked"
check "unpack writes every entry" diff -r -x sub -x .hidden "$tmp/in" "$tmp/unpacked"
"$tool" build "$tmp/unpacked" "$tmp/again.dat"
check "an unpacked pack packs back to the same bytes" cmp -s "$tmp/a.dat" "$tmp/again.dat"

HALCYRA_PACK_PASSWORD=not-the-password "$tool" check "$tmp/a.dat" > "$tmp/wrong.txt" 2>&1
check "a wrong password fails" test $? -ne 0
check "a wrong password is named" grep -q "wrong pack password" "$tmp/wrong.txt"
HALCYRA_PACK_PASSWORD=not-the-password "$tool" build "$tmp/in" "$tmp/c.dat" >> "$tmp/out.txt" 2>&1
check "the password changes the bytes" bash -c "! cmp -s '$tmp/a.dat' '$tmp/c.dat'"
check "a pack made with another password reads with it" env HALCYRA_PACK_PASSWORD=not-the-password "$tool" extract "$tmp/c.dat" Numbers.BIN "$tmp/c.bin"

head -c 200 "$tmp/a.dat" > "$tmp/cut.dat"
"$tool" check "$tmp/cut.dat" >> "$tmp/out.txt" 2>&1
check "a truncated pack is refused" test $? -eq 1
"$tool" extract "$tmp/a.dat" missing.txt >> "$tmp/out.txt" 2>&1
check "a missing entry is refused" test $? -eq 1
"$tool" build "$tmp/nowhere" "$tmp/d.dat" >> "$tmp/out.txt" 2>&1
check "a missing folder is refused" test $? -eq 1
# The command line itself: each case's status, and its first line of output.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
while IFS='|' read -r want first args; do
  # shellcheck disable=SC2086  # the cases' words split on purpose
  "$tool" $args > "$tmp/cmd.txt" 2>&1
  rc=$?
  check "halcyra-pack $args: status $want" test $rc -eq "$want"
  check "halcyra-pack $args: '$first'" test "$(head -n 1 "$tmp/cmd.txt")" = "$first"
  [ "$want" -ne 2 ] || [ -z "$args" ] ||
    check "halcyra-pack $args: one line" test "$(wc -l < "$tmp/cmd.txt")" -eq 1
  cat "$tmp/cmd.txt" >> "$tmp/out.txt"
done <<EOF
0|halcyra-pack $version|--version
0|usage: halcyra-pack build FOLDER PACK     pack every file at the top of FOLDER|--help
2|halcyra-pack: unknown command 'frobnicate' (see halcyra-pack --help)|frobnicate
2|halcyra-pack: unknown command '-V' (see halcyra-pack --help)|-V
2|halcyra-pack: wrong number of arguments for list (see halcyra-pack --help)|list
2|halcyra-pack: wrong number of arguments for build (see halcyra-pack --help)|build a b c
2|usage: halcyra-pack build FOLDER PACK     pack every file at the top of FOLDER|
EOF

cat "$tmp/list.txt" "$tmp/wrong.txt" >> "$tmp/out.txt"
check "the password never appears in the output" bash -c "! grep -q -F -- '$password' '$tmp/out.txt'"
tally
