#!/usr/bin/env bash
# Installs what is missing, checks formatting and layering, builds (warnings are errors), runs
# clang-tidy on every source file (tools/tidy-check.sh, no finding allowed), runs every
# test headless, checks the package and the installed program (tools/check-package.sh), then runs
# the whole suite once more under the address and undefined-behaviour sanitizers in build-asan/ (a
# sanitizer report fails that test; our libraries are linked shared there, which keeps the folder
# small), the fuzz targets (clang, build-fuzz/) on their stored corpus and for a bounded time
# (tools/fuzz.sh), and last the Windows build's tests under Wine (tools/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/format-check.sh
bash tools/layout-check.sh
bash tools/build.sh
bash tools/tidy-check.sh
bash tools/print-queue.sh
# Each ctest run's summary line is kept, so the run can end with the counts of both passes.
summaries=$(mktemp)
trap 'rm -f "$summaries"' EXIT
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)") | tee -a "$summaries"
bash tools/check-package.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORLAKT_SANITIZE=ON -DORLAKT_SHARED_LIBS=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
# Leak reports stay off: Qt's and fontconfig's caches live until exit by design. The crash trials
# run in the normal build only: they judge the files a killed process leaves, which the sanitizers
# do not change, and a sanitized save of 100,000 records takes them from under a minute to three.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j"$(nproc)" -E '^tst_crash_trials$') | tee -a "$summaries"
bash tools/fuzz.sh
# The Windows build (tools/windows.sh: its libraries cached once per machine) and its tests under
# Wine, counted with the others; skipped, with the reason, where the Windows toolchain or Debian's
# source packages cannot be had.
if reason=$(bash tools/windows.sh available 2>&1); then
  bash tools/windows.sh build
  bash tools/windows.sh test --output-on-failure | tee -a "$summaries"
else
  echo "the Windows pass is skipped: ${reason##*: }"
fi
# "100% tests passed, 0 tests failed out of N" from each pass; a failing pass has ended the run above.
awk '/tests passed, [0-9]+ tests failed out of/ { total += $NF; failed += $4 }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$summaries"
