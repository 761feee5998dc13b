#!/usr/bin/env bash
# Builds the fuzz targets (clang, address and undefined-behaviour sanitizers) into build-fuzz/ (or FUZZ_BUILD),
# replays the stored corpus (tests/fuzz/corpus/<target>/), then runs every target at once for
# FUZZ_SECONDS seconds (default 30) on fresh inputs grown from that corpus. Fails on the first
# fault, property broken, hang or runaway memory; the input that did it is kept in
# build-fuzz/fuzz-artifacts/. Prints how many inputs each target ran.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD:-build-fuzz}
targets=(fuzz_register fuzz_font fuzz_color fuzz_text fuzz_startup fuzz_copy fuzz_history)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLAKT_FUZZ=ON \
      -DORLAKT_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d /dev/shm/orlakt-fuzz-run.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORLAKT_FUZZ_DIR=$work XDG_RUNTIME_DIR=$work
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

# Qt keeps some objects of its own until the process ends; the targets that start the application
# would report them as leaks, so leaks are looked for only in the plain readers.
asan_for() {
  case $1 in
    fuzz_register | fuzz_text | fuzz_copy | fuzz_history) echo "detect_leaks=1" ;;
    *) echo "detect_leaks=0" ;;
  esac
}
max_len_for() {
  case $1 in
    fuzz_register) echo 16384 ;;
    fuzz_startup) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

echo "fuzz: replaying the stored corpus"
for t in "${targets[@]}"; do
  ASAN_OPTIONS=$(asan_for "$t") "$build/tests/fuzz/$t" -artifact_prefix="$artifacts/$t-" tests/fuzz/corpus/"$t"/* \
    >"$work/$t.replay.log" 2>&1 || { cat "$work/$t.replay.log"; echo "fuzz: $t failed on the stored corpus"; exit 1; }
done

echo "fuzz: running ${#targets[@]} targets for ${seconds} s each, at once"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t.corpus"
  ASAN_OPTIONS=$(asan_for "$t") "$build/tests/fuzz/$t" -max_total_time="$seconds" -max_len="$(max_len_for "$t")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
    "$work/$t.corpus" tests/fuzz/corpus/"$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    failed=1
    tail -n 60 "$work/$t.log"
    echo "fuzz: $t failed (input kept in $artifacts/)"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -n 1)
  printf 'fuzz: %-14s %10s inputs in %s s\n' "$t" "${runs:-?}" "$seconds"
done
exit $failed
