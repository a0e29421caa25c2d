#!/usr/bin/env bash
# The README's xscreensaver lines, run as a person would: on a new account, which has no
# ~/.xscreensaver until the settings dialog first saves, and on one whose file the dialog wrote.
# After the line, xscreensaver runs halcyra as the first of its programs, with the system's
# programs still there; after the removal line it runs another, and the file is as it was.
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
for line in "$add" "$insert" "$remove"; do
  grep -qxF "$line" "$readme" || fail "README.md does not show: $line"
done

start_xvfb 320x240
user=halcyra-readme
id -u $user >/dev/null 2>&1 ||
  useradd --system --no-create-home --home-dir /nonexistent --shell /bin/sh $user 2>>"$tmp/err" ||
  id -u $user >/dev/null 2>&1 || fail "cannot create the user $user"
xhost +si:localuser:$user >/dev/null
chmod 755 "$tmp"
bin=$tmp/bin
mkdir -p "$bin"
cp "$halcyra" "$build/media.dat" "$bin/"
chmod 755 "$bin" && chmod 644 "$bin/media.dat"
home=
as_user() {
  runuser -u $user -- env -i HOME="$home" DISPLAY="$DISPLAY" PATH="$bin:/usr/bin:/bin" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@"
}
stop_user() {
  [ -n "$home" ] || return 0
  as_user xscreensaver-command -exit >/dev/null 2>&1 || true
  local p
  ours() {
    for p in $(pgrep -u $user 2>/dev/null || true); do
      { tr '\0' '\n' </proc/"$p"/environ; } 2>/dev/null | grep -qx "HOME=$home" && echo "$p"
    done
    return 0
  }
  for p in $(ours); do kill "$p" 2>/dev/null || true; done
  local i
  for i in $(seq 50); do [ -z "$(ours)" ] && break; sleep 0.1; done
  return 0
}
trap 'stop_user; cleanup' EXIT

# first_hack - sets $hack to what xscreensaver runs for the first of the user's programs, from
# its log: the test's own settings (one saver, the first) go before the file for that run only.
hack=
first_hack() {
  local log=$tmp/xss-$1.log mine=$tmp/mine
  cp -p "$home/.xscreensaver" "$mine"
  { printf 'mode: one\nselected: 0\nsplash: False\nfade: False\nlock: False\n'; cat "$mine"; } >"$home/.xscreensaver"
  as_user xscreensaver --verbose >"$log" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 100); do as_user xscreensaver-command -activate >/dev/null 2>&1 && break; sleep 0.1; done
  for i in $(seq 150); do grep -v '"xscreensaver-gl-visual"' "$log" | grep -q ': forked "' && break; sleep 0.1; done
  stop_user
  cp -p "$mine" "$home/.xscreensaver"
  hack=$(grep -v '"xscreensaver-gl-visual"' "$log" | sed -n 's/.*: forked "\([^ "]*\).*/\1/p' | head -n 1)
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
note ok
