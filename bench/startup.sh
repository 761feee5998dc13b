#!/usr/bin/env bash
# Times whole starts to a painted main window: a bare Qt window, one with a label, and Orlakt with
# 100,000 records.
# Usage: bench/startup.sh [build folder with -DORLAKT_BENCH=ON] [runs]
set -euo pipefail
build=${1:-build-bench}
runs=${2:-20}
bin="$build/bench/bench_startup"
export QT_QPA_PLATFORM=offscreen
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$bin" make "$data" 100000
time_runs() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000000 ))
}
bare=$(time_runs "$bin" bare)
label=$(time_runs "$bin" label)
orlakt=$(time_runs "$bin" orlakt "$data")
echo "bare Qt window: ${bare} ms; with one label: ${label} ms; Orlakt with 100,000 records: ${orlakt} ms per start"
