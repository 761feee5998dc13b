#!/usr/bin/env bash
# Fails when a tracked .cpp/.h differs from what clang-format makes of it, and prints the difference.
# To fix: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r f; do
  if ! out=$(clang-format --style=file "$f" | diff -u --label "a/$f" --label "b/$f" "$f" -); then
    printf '%s\n' "$out"
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h')
if [ "$status" -ne 0 ]; then
  echo "format-check: the files above are not formatted; run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
fi
exit "$status"
