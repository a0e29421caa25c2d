# idle_watch.bash - shared by the host_idle_*.sh tests: the savers of the idle watcher $watch
# (its children), waits for one to start or end, the watcher's CPU ticks, and a wait in which none
# may start. Sourced, not run; the GNOME test sources it as the shell's user, from that user's copy.
savers() { pgrep -P "$watch" || true; }
# Waits up to $1 s for a saver other than $2 and prints its pid.
wait_saver() {
  local deadline=$((SECONDS + $1)) s
  while [ $SECONDS -lt $deadline ]; do
    s=$(savers)
    [ -n "$s" ] && [ "$s" != "${2:-}" ] && { echo "$s"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1")" = Z ]; }
wait_gone() {  # pid seconds
  local deadline=$((SECONDS + $2))
  while ! gone "$1"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}
# User and system time, in clock ticks (1/100 s).
ticks() { awk '{print $14 + $15}' "/proc/$watch/stat"; }
# Waits $1 s in which no saver may start ($2 says what holds it off) and the watcher, waiting, may
# use at most 2 ticks of CPU.
held_off() {  # seconds what
  local t1 t2
  t1=$(ticks)
  sleep "$1"
  t2=$(ticks)
  [ -z "$(savers)" ] || fail "the saver started while $2"
  [ $((t2 - t1)) -le 2 ] || fail "the watcher used $((t2 - t1)) ticks of CPU in $1 s of waiting"
  echo "note: $((t2 - t1)) ticks of CPU in $1 s of waiting"
}
