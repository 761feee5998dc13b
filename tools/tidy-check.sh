#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on every source file of the build, or on the files
# given; fails on any finding. Needs build/compile_commands.json, which tools/build.sh writes.
# The tidy-checker's major version is pinned, as the formatter's is: another version's checks differ.
set -euo pipefail
cd "$(dirname "$0")/.."
major=14
tidy=clang-tidy-$major
if ! command -v "$tidy" >/dev/null 2>&1; then
  echo "tidy-check: clang-tidy $major is needed (Debian: apt-get install clang-tidy-$major)" >&2
  exit 1
fi
[ -f build/compile_commands.json ] || { echo "tidy-check: run tools/build.sh first" >&2; exit 1; }
if [ $# -gt 0 ]; then
  files=("$@")
else
  # Every source file the build compiles (the fuzz targets, the benchmarks and the Windows probes
  # are other builds').
  mapfile -t files < <(git ls-files '*.cpp' | grep -v -E '^(tests/fuzz|bench|tools/windows|packaging/windows)/|_win\.cpp$')
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! printf '%s\n' "${files[@]}" | xargs -P"$(nproc)" -n2 "$tidy" -p build --quiet >"$out" 2>&1; then
  # Each finding once (a header's is reported with every file that includes it).
  grep -E 'error:' "$out" | sort -u >&2 || cat "$out" >&2
  echo "tidy-check: the findings above fail the check (see .clang-tidy)" >&2
  exit 1
fi
echo "tidy-check: ${#files[@]} files, no finding"
