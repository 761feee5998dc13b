#!/usr/bin/env bash
# Fails when a file reaches up the layers: core/ includes only core/, toolkit/ only core/ and toolkit/,
# and a feature's plain files (all but its windows, unitN*) include no window and no toolkit header.
# The libraries' links catch widget use in plain code; this catches our own headers.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
report() { echo "layout-check: $1" >&2; status=1; }
while IFS= read -r f; do
  while IFS= read -r inc; do
    case "$f" in
      core/*) [[ "$inc" == core/* ]] || report "$f includes $inc" ;;
      toolkit/*) [[ "$inc" == core/* || "$inc" == toolkit/* ]] || report "$f includes $inc" ;;
      register/unit*|intake/unit*|printing/unit*|settings/unit*|reports/unit*) ;;
      register/*|intake/*|printing/*|settings/*|reports/*|server/*)
        [[ "$inc" == */unit* || "$inc" == toolkit/* || "$inc" == app/* ]] && report "$f includes $inc" ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
done < <(git ls-files 'core/*' 'toolkit/*' 'register/*' 'intake/*' 'printing/*' 'settings/*' 'reports/*' 'server/*' | grep -E '\.(h|cpp)$')
exit "$status"
