#!/usr/bin/env bash
# Fails when a file reaches up the layers. The folder a file sits in says its layer:
#   core/                  includes core/ only
#   <feature>/             the plain files of a feature: core/ and other features' plain files
#   server/                the register on a server: core/, plain feature files and server/
#   toolkit/               the widget helpers: core/ and toolkit/
#   <feature>/windows/, app/   the windows and the program: anything
#   tests/core/            core/ and plain feature files
#   tests/server/          those and server/
# The libraries' links catch widget use in plain code; this catches our own headers.
set -euo pipefail
cd "$(dirname "$0")/.."
features='register|intake|printing|settings|reports|parts'
status=0
report() { echo "layout-check: $1" >&2; status=1; }
plain() { [[ "$1" == core/* ]] || [[ "$1" =~ ^($features)/[^/]+$ ]]; }
while IFS= read -r f; do
  while IFS= read -r inc; do
    case "$f" in
      core/*) [[ "$inc" == core/* ]] || report "$f includes $inc" ;;
      toolkit/*) [[ "$inc" == core/* || "$inc" == toolkit/* ]] || report "$f includes $inc" ;;
      server/* | tests/server/*) plain "$inc" || [[ "$inc" == server/* ]] || report "$f includes $inc" ;;
      tests/core/*) plain "$inc" || report "$f includes $inc" ;;
      */windows/*) ;;
      *) plain "$inc" || report "$f includes $inc" ;;
    esac
  done < <(sed -n 's/^#include "\([^"/]*\/[^"]*\)".*/\1/p' "$f")
done < <(git ls-files core toolkit server tests/core tests/server | sed -n '/\.\(h\|cpp\)$/p'
         git ls-files | grep -E "^($features)/" | grep -E '\.(h|cpp)$')
# Every test sits in the folder of its layer.
while IFS= read -r f; do
  report "$f is a test outside tests/core, tests/server, tests/gui and tests/trials"
done < <(git ls-files 'tests/tst_*.cpp')
exit "$status"
