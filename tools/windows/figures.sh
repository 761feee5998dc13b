#!/usr/bin/env bash
# Start-up figures of the Windows build under Wine (run by `tools/windows.sh figures`, which has
# prepared Wine and the display): the start to the first paint of the main window with 1, 100,000
# and 1,000,000 records, beside a minimal Qt window of the same size built the same way and
# started under the same Wine, round by round; and the Linux build's own start beside them. The
# times are taken from outside, by bench/startup_probe (the X server's DAMAGE), as bench/startup.sh
# takes the Linux ones.
#   tools/windows/figures.sh WINDOWS_BUILD LINUX_BUILD [rounds] [sizes...]
set -euo pipefail
wbuild=$1 lbuild=$2
runs=${3:-7}
sizes=(1 100000 1000000)
[ $# -gt 3 ] && sizes=("${@:4}")
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
work=$(mktemp -d "$wbuild/figures.XXXXXX")
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/startup_probe" "$here/../../bench/startup_probe.cpp" \
  $(pkg-config --cflags --libs x11 xdamage xtst)
probe=$work/startup_probe
helper=$wbuild/packaging/windows/orlakt_bench_startup.exe
cp "$helper" "$wbuild/app/"
helper=$wbuild/app/orlakt_bench_startup.exe
# Median (fastest to slowest) of the numbers on standard input, divided by $1, with $2 decimals.
stats() {
  sort -n | awk -v div="$1" -v f="%.$2f" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (" f " to " f ")", m / div, v[1] / div, v[NR] / div }'
}
# The Linux program's home and XDG folders, of its own.
mkdir -m 700 "$work/home" "$work/runtime"
linux_env=(HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
  XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=xcb)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "start to first paint, $runs rounds each, median (fastest to slowest), ms:"
for n in "${sizes[@]}"; do
  data="$work/r$n"
  mkdir "$data"
  "$wine" "$helper" make "$(winpath "$data")" "$n" >/dev/null 2>&1
  "$probe" "$wine" "$wbuild/app/orlakt.exe" -platform windows --data "$(winpath "$data")" >/dev/null # the file in the page cache
  : >"$work/rounds"
  for _ in $(seq "$runs"); do
    read -r _ a _ < <("$probe" "$wine" "$wbuild/app/orlakt.exe" -platform windows --data "$(winpath "$data")")
    read -r _ b _ < <("$probe" "$wine" "$helper" minimal -platform windows)
    read -r _ c _ < <(env "${linux_env[@]}" "$probe" "$lbuild/orlakt" --data "$data")
    echo "$a $b $c" >>"$work/rounds"
  done
  col() { awk "{ print $1 }" "$work/rounds"; }
  printf '%9s records: Orlakt under Wine %s, minimal window under Wine %s, ratio %s; Linux Orlakt %s\n' "$n" \
    "$(col '$1' | stats 1000 0)" "$(col '$2' | stats 1000 0)" "$(col 'int($1 * 100 / $2)' | stats 100 2)" \
    "$(col '$3' | stats 1000 0)"
  rm -rf "$data"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
