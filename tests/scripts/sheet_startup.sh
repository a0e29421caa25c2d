#!/usr/bin/env bash
# sheet_startup.sh BUILD SOURCE - the saver's own start-up never maps GTK: the program and the
# host library it is built from leave GTK to the sheet's module, which only --configure loads.
# (Linked into the program, GTK made `halcyra --version` about 1.8 times as slow to start.)
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
halcyra=$build/host/linux/halcyra
module=$build/host/gtk/libhalcyra-sheet.so
[ -x "$halcyra" ] || fail "no $halcyra"
[ -f "$module" ] || fail "no $module"
# Lists are read into variables first: under pipefail, grep -q leaving a pipe early would make
# the writer's SIGPIPE count as a failed match.
libs=$(ldd "$halcyra")
grep -qE 'lib(gtk|gdk)-3' <<<"$libs" && fail "halcyra links GTK: $(grep -E 'lib(gtk|gdk)-3' <<<"$libs")"
modlibs=$(ldd "$module")
grep -q 'libgtk-3' <<<"$modlibs" || fail "the sheet's module does not link GTK"
# Started for anything but the sheet, the program maps no GTK either (no dlopen on the way).
maps=$(LD_DEBUG=files "$halcyra" --version 2>&1 >/dev/null | grep -E 'lib(gtk|gdk)-3|libhalcyra-sheet' || true)
[ -z "$maps" ] || fail "halcyra --version loads the sheet: $maps"
echo "start-up without GTK: ok"
