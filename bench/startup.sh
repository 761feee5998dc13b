#!/usr/bin/env bash
# Times whole starts to the first paint of the main window on a real X server (a virtual one, Xvfb):
# Orlakt with 1, 100,000 and 1,000,000 records, each beside a minimal Qt main window with a table of
# the register's 17 columns and no rows, started in turn with it (Orlakt, minimal, Orlakt, ...) so
# that a machine whose speed drifts moves both alike. Prints for each size the median, the fastest
# and the slowest start of each, and the median of the run-by-run ratios.
# Usage: bench/startup.sh [build folder with -DORLAKT_BENCH=ON] [runs] [sizes...]
set -euo pipefail
build=${1:-build-bench}
runs=${2:-15}
sizes=(1 100000 1000000)
[ $# -gt 2 ] && sizes=("${@:3}")
bin="$build/bench/bench_startup"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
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
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$work/runtime"

# Microseconds of one whole start.
one() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
# Median (min to max) of the numbers on standard input, divided by $1, with $2 decimals.
stats() {
  sort -n | awk -v div="$1" -v f="%.$2f" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (" f " to " f ")", m / div, v[1] / div, v[NR] / div }'
}

echo "whole start to the first paint on X, ${runs} runs each, median (fastest to slowest), ms:"
for n in "${sizes[@]}"; do
  data="$work/r$n"
  mkdir "$data"
  "$bin" make "$data" "$n"
  one "$bin" orlakt "$data" >/dev/null # once unmeasured: the file in the page cache
  : >"$work/a" && : >"$work/b" && : >"$work/ratio"
  for _ in $(seq "$runs"); do
    a=$(one "$bin" orlakt "$data")
    b=$(one "$bin" minimal)
    echo "$a" >>"$work/a"
    echo "$b" >>"$work/b"
    echo "$a $b" | awk '{ printf "%d\n", $1 * 1000 / $2 }' >>"$work/ratio"
  done
  printf '%9s records: Orlakt %s, minimal window %s, ratio %s\n' "$n" "$(stats 1000 1 <"$work/a")" \
    "$(stats 1000 1 <"$work/b")" "$(stats 1000 2 <"$work/ratio")"
  rm -rf "$data"
done
