#!/usr/bin/env bash
# Times whole starts of the installed-to-be program, `orlakt` itself with its own main(), on a real X
# server (a virtual one, Xvfb), from outside the program: bench/startup_probe starts it, takes the
# first drawing into its window as the first paint (the X DAMAGE extension), presses the mouse on
# its "Новый" button at once (XTEST) and takes the button drawn pressed as the first answer to input.
# Beside it, round by round (Orlakt, minimal, Orlakt, ...), the same for a minimal Qt main window of
# the same size with a table of the register's 17 columns and one button where Orlakt has its
# "Новый" (bench_startup minimal), so that a machine whose speed drifts moves both alike. For each
# register size it prints the medians, the fastest and the slowest start of each, and the median
# of the round-by-round ratios with their range.
# Usage: bench/startup.sh [build folder with -DORLAKT_BENCH=ON] [runs] [sizes...]
# STARTUP_LOAD=N runs N busy loops (one process each) beside it all, for a busy machine.
# STARTUP_ALSO=PROGRAM times another build of the program (an orlakt executable) in the same rounds,
# for a change measured against the build before it.
set -euo pipefail
build=${1:-build-bench}
runs=${2:-15}
sizes=(1 100000 1000000)
[ $# -gt 2 ] && sizes=("${@:3}")
load=${STARTUP_LOAD:-0}
also=${STARTUP_ALSO:-}
probe="$build/bench/startup_probe"
helper="$build/bench/bench_startup"
orlakt="$build/orlakt"
# The middle of "Новый" in both windows, in window coordinates.
press=220,635
work=$(mktemp -d)
xvfb_pid=
busy=()
cleanup() {
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the descriptor given.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
# A home of its own: the program reads and writes nothing of the user's.
mkdir -m 700 "$work/runtime" "$work/home"
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
export XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"

for _ in $(seq "$load"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done

# Median (min to max) of the numbers on standard input, divided by $1, with $2 decimals.
stats() {
  sort -n | awk -v div="$1" -v f="%.$2f" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (" f " to " f ")", m / div, v[1] / div, v[NR] / div }'
}

busy_note=
[ "$load" -gt 0 ] && busy_note=", $load busy loops of its own running"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)$busy_note"
echo "whole starts on X, ${runs} rounds each, median (fastest to slowest), ms:"
for n in "${sizes[@]}"; do
  data="$work/r$n"
  mkdir "$data"
  "$helper" make "$data" "$n"
  "$probe" "$orlakt" --data "$data" >/dev/null # once unmeasured: the file in the page cache
  [ -n "$also" ] && "$probe" "$also" --data "$data" >/dev/null
  : >"$work/rounds"
  for _ in $(seq "$runs"); do
    read -r _ a_paint _ a_answer < <("$probe" --press "$press" "$orlakt" --data "$data")
    read -r _ b_paint _ b_answer < <("$probe" --press "$press" "$helper" minimal)
    c_paint=0 c_answer=0
    [ -n "$also" ] && read -r _ c_paint _ c_answer < <("$probe" --press "$press" "$also" --data "$data")
    echo "$a_paint $a_answer $b_paint $b_answer $c_paint $c_answer" >>"$work/rounds"
  done
  col() { awk "{ print $1 }" "$work/rounds"; }
  printf '%9s records, first paint: Orlakt %s, minimal window %s, ratio %s\n' "$n" \
    "$(col '$1' | stats 1000 1)" "$(col '$3' | stats 1000 1)" "$(col 'int($1 * 1000 / $3)' | stats 1000 2)"
  printf '%9s          first answer: Orlakt %s, minimal window %s, ratio %s\n' "" \
    "$(col '$2' | stats 1000 1)" "$(col '$4' | stats 1000 1)" "$(col 'int($2 * 1000 / $4)' | stats 1000 2)"
  if [ -n "$also" ]; then
    printf '%9s   the other build, first paint: %s, ratio %s, this build / the other %s\n' "" \
      "$(col '$5' | stats 1000 1)" "$(col 'int($5 * 1000 / $3)' | stats 1000 2)" "$(col 'int($1 * 1000 / $5)' | stats 1000 2)"
    printf '%9s                  first answer: %s, ratio %s, this build / the other %s\n' "" \
      "$(col '$6' | stats 1000 1)" "$(col 'int($6 * 1000 / $4)' | stats 1000 2)" "$(col 'int($2 * 1000 / $6)' | stats 1000 2)"
  fi
  rm -rf "$data"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
