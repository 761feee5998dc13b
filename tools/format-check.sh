#!/usr/bin/env bash
# Fails when a tracked .cpp/.h differs from what clang-format makes of it, and prints the difference.
# To fix: git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i
# The formatter's major version is pinned: another version lays some lines out differently, and an
# unchanged tree must not fail because a newer one came with the system.
set -euo pipefail
cd "$(dirname "$0")/.."
major=14
fmt=""
for c in "clang-format-$major" clang-format; do
  if command -v "$c" >/dev/null 2>&1 && "$c" --version | grep -q "version $major\."; then
    fmt=$c
    break
  fi
done
if [ -z "$fmt" ]; then
  echo "format-check: clang-format $major is needed (Debian: apt-get install clang-format-$major)" >&2
  exit 1
fi
status=0
while IFS= read -r f; do
  if ! out=$("$fmt" --style=file "$f" | diff -u --label "a/$f" --label "b/$f" "$f" -); then
    printf '%s\n' "$out"
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h')
if [ "$status" -ne 0 ]; then
  echo "format-check: the files above are not formatted; run: git ls-files '*.cpp' '*.h' | xargs $fmt -i" >&2
fi
exit "$status"
