#!/usr/bin/env bash
# The README's xscreensaver lines, run as a person would: on a new account, which has no
# ~/.xscreensaver until the settings dialog first saves, and on one whose file the dialog wrote.
# After the line, xscreensaver runs halcyra as the first of its programs, with the system's
# programs still there; after the removal line it runs another, and the file is as it was. The
# lines for every user, on a copy of the system's list that xscreensaver is pointed at: halcyra
# is the first program of a new account and the last of one with its own file.
set -euo pipefail
build=$1
src=$2
source "$src/tests/scripts/host_common.bash"
readme=$src/README.md
for tool in xscreensaver xscreensaver-command runuser useradd; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
[ "$(id -u)" -eq 0 ] || fail "needs root, to make a new user (xscreensaver runs no saver as root)"

# The README's lines, word for word.
add='[ -e ~/.xscreensaver ] || printf '\''programs: \\\n\n'\'' >~/.xscreensaver'
insert='sed -i '\''/^programs:/a\  GL: halcyra -root \\n\\'\'' ~/.xscreensaver'
remove='sed -i '\''/^-\?[[:space:]]*GL:[[:space:]]*halcyra /d'\'' ~/.xscreensaver'
system=/etc/X11/app-defaults/XScreenSaver
add_all='sudo sed -i --follow-symlinks '\''/^\*programs:/a\  GL: halcyra -root \\n\\'\'' '$system
remove_all='sudo sed -i --follow-symlinks '\''/^-\?[[:space:]]*GL:[[:space:]]*halcyra /d'\'' '$system
for line in "$add" "$insert" "$remove" "$add_all" "$remove_all"; do
  grep -qxF "$line" "$readme" || fail "README.md does not show: $line"
done

start_xvfb 320x240
user=halcyra-readme
test_user $user
chmod 755 "$tmp"
bin=$tmp/bin
mkdir -p "$bin"
cp "$halcyra" "$build/media.dat" "$bin/"
chmod 755 "$bin" && chmod 644 "$bin/media.dat"
home=
search=  # XFILESEARCHPATH: where xscreensaver's Xt finds the system's list, when not in /etc
as_user() {
  runuser -u $user -- env -i HOME="$home" DISPLAY="$DISPLAY" PATH="$bin:/usr/bin:/bin" \
    ${search:+XFILESEARCHPATH="$search"} ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@"
}
stop_user() {
  [ -n "$home" ] || return 0
  as_user xscreensaver-command -exit >/dev/null 2>&1 || true
  local p
  for p in $(user_pids $user "$home"); do kill "$p" 2>/dev/null || true; done
  local i
  for i in $(seq 50); do [ -z "$(user_pids $user "$home")" ] && break; sleep 0.1; done
  return 0
}
trap 'stop_user; cleanup' EXIT

# first_hack NAME [N...] - sets $hack to what xscreensaver runs for the user's program N (default
# the first), from its log, and $hacks to what it runs for each N in turn: the test's own
# settings (one saver, the first N) go before the user's file, or make one, for that run only.
hack= hacks=
first_hack() {
  local name=$1; shift
  local log=$tmp/xss-$name.log mine=$tmp/mine first=${1:-0}
  [ $# -eq 0 ] || shift
  rm -f "$mine"
  [ ! -e "$home/.xscreensaver" ] || cp -p "$home/.xscreensaver" "$mine"
  { printf 'mode: one\nselected: %s\nsplash: False\nfade: False\nlock: False\n' "$first"; cat "$mine" 2>/dev/null || true; } \
    >"$home/.xscreensaver"
  chown $user "$home/.xscreensaver"
  as_user xscreensaver --verbose >"$log" 2>&1 &
  pids+=($!)
  local i n forks=1
  forked() { grep -v '"xscreensaver-gl-visual"' "$log" | grep -c ': forked "' || true; }
  for i in $(seq 100); do as_user xscreensaver-command -activate >/dev/null 2>&1 && break; sleep 0.1; done
  for i in $(seq 150); do [ "$(forked)" -ge 1 ] && break; sleep 0.1; done
  for n in "$@"; do
    forks=$((forks + 1))
    as_user xscreensaver-command -select "$n" >/dev/null 2>&1 || true
    for i in $(seq 150); do [ "$(forked)" -ge $forks ] && break; sleep 0.1; done
  done
  stop_user
  if [ -e "$mine" ]; then cp -p "$mine" "$home/.xscreensaver"; else rm -f "$home/.xscreensaver"; fi
  hacks=$(grep -v '"xscreensaver-gl-visual"' "$log" | sed -n 's/.*: forked "\([^ "]*\).*/\1/p' | tr '\n' ' ')
  hack=${hacks%% *}
}

# A new account, then one with the file the settings dialog writes: the system's programs.
for account in new saved; do
  home=$tmp/home-$account
  mkdir -p "$home" && chown $user "$home"
  if [ $account = saved ]; then
    sed -n '/^\*programs:/,/[^\\]$/p' /etc/X11/app-defaults/XScreenSaver | sed 's/^\*//' >"$home/.xscreensaver"
    chown $user "$home/.xscreensaver"
  fi
  [ $account = saved ] || [ ! -e "$home/.xscreensaver" ] || fail "a new account has a ~/.xscreensaver"
  as_user sh -c "$add" && as_user sh -c "$insert" || fail "$account account: the README's line failed"
  cp "$home/.xscreensaver" "$tmp/added"
  first_hack $account-added
  [ "$hack" = halcyra ] || fail "$account account: xscreensaver runs '$hack' first, not halcyra"
  as_user sh -c "$remove" || fail "$account account: the removal line failed"
  ! grep -q halcyra "$home/.xscreensaver" || fail "$account account: halcyra is still listed"
  [ "$(diff "$tmp/added" "$home/.xscreensaver" | grep -c '^[<>]')" -eq 1 ] ||
    fail "$account account: the removal took more than its line"
  first_hack $account-removed
  [ -n "$hack" ] && [ "$hack" != halcyra ] || fail "$account account: after the removal xscreensaver runs '$hack'"
  note "$account account: halcyra first after the line, $hack after its removal"
done

# For every user: the lines without sudo, on a copy of the system's list.
mkdir -p "$tmp/app-defaults"
cp "$system" "$tmp/app-defaults/XScreenSaver"
chmod -R a+rX "$tmp/app-defaults"
search=$tmp/app-defaults/%N
copy() { sed "s:^sudo ::; s:$system\$:$tmp/app-defaults/XScreenSaver:" <<<"$1"; }
sh -c "$(copy "$add_all")" || fail "the line for every user failed"
home=$tmp/home-everyone-new
mkdir -p "$home" && chown $user "$home"
first_hack everyone-new
[ "$hack" = halcyra ] || fail "for every user: a new account runs '$hack' first, not halcyra"
# An account with its own list (the system's as it was): xscreensaver adds halcyra at its end.
home=$tmp/home-everyone-saved
mkdir -p "$home"
sed -n '/^\*programs:/,/[^\\]$/p' "$system" | sed 's/^\*//' >"$home/.xscreensaver"
chown -R $user "$home"
count=$(grep -c '\\n' "$home/.xscreensaver")
first_hack everyone-saved 0 $((count - 1)) $count $((count + 1)) $((count + 2))
[ "$hack" != halcyra ] && [[ " $hacks" == *" halcyra "* ]] ||
  fail "for every user: an account with its own list of $count runs '$hacks' from 0 and $((count - 1)) on"
sh -c "$(copy "$remove_all")" || fail "the removal line for every user failed"
cmp -s "$system" "$tmp/app-defaults/XScreenSaver" || fail "the removal for every user did not restore the list"
note "for every user: halcyra first for a new account; after the $count of one with its own list ($hacks)"
note ok
