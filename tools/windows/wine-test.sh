#!/usr/bin/env bash
# Runs one test program of the Windows build under Wine: the cross build's emulator, so that ctest
# in the Windows build folder runs each test through it.
#   tools/windows/wine-test.sh PROGRAM.exe [ARGUMENTS...]
# The Wine prefix, the display and the DLLs' folders come from `tools/windows.sh test`, which
# prepares them (ORLAKT_WINE_PREFIX, DISPLAY, ORLAKT_WINE_PATH). Test functions left out of the
# Windows run are named in tools/windows/wine-tests.txt with their reasons; the rest run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1; shift
name=$(basename "$exe" .exe)
: "${ORLAKT_WINE_PREFIX:?run through tools/windows.sh test}"
export WINEPREFIX=$ORLAKT_WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH=${ORLAKT_WINE_PATH:-}
wine=/usr/lib/wine/wine64
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orlakt-wine-$name.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The functions left out, each with its reason on the list.
left_out=()
while read -r entry reason; do
  case $entry in "$name::"*) left_out+=("${entry#*::}"); echo "left out under Wine: ${entry#*::}: $reason" ;; esac
done < <(grep -v '^\s*#' "$here/wine-tests.txt" | grep -v '^\s*$')
args=("$@")
if [ ${#left_out[@]} -gt 0 ] && [ ${#args[@]} -eq 0 ]; then
  # Qt Test runs the functions named on its command line; its own list of them comes to a file (a
  # pipe gets nothing of a Windows program's output here).
  timeout 60 "$wine" "$exe" -functions >"$work/functions" 2>/dev/null
  while read -r f; do
    f=${f%$'\r'}; f=${f%"()"}
    [[ " ${left_out[*]} " == *" $f "* ]] || args+=("$f")
  done <"$work/functions"
fi
# The windows' tests on Windows' own platform, on the run's private X server: the headless one has
# no fonts under Wine, so no text there has its width.
platform=()
case $exe in */tests/gui/*|*/tst_font_record.exe) platform=(-platform windows) ;; esac
status=0
if [ ${#platform[@]} -gt 0 ]; then
  # Each windows' test in a desktop of its own (Wine's virtual desktops, by name): tests running
  # side by side never take each other's active window or focus. The desktop's program gives no
  # exit status back, so the log's closing line tells.
  timeout "${ORLAKT_WINE_TIMEOUT:-110}" "$wine" explorer "/desktop=$name,1280x1024" "$(winpath "$exe")" \
    "${platform[@]}" -o "$(winpath "$work/log.txt"),txt" "${args[@]}" >/dev/null 2>&1 || status=$?
  if [ $status -eq 0 ] && ! grep -aq '^Totals: [0-9]* passed, 0 failed' "$work/log.txt" 2>/dev/null; then
    status=1
  fi
else
  timeout "${ORLAKT_WINE_TIMEOUT:-110}" "$wine" "$exe" -o "$(winpath "$work/log.txt"),txt" "${args[@]}" || status=$?
fi
cat "$work/log.txt" 2>/dev/null || true
[ $status -eq 124 ] && echo "$name: stopped after ${ORLAKT_WINE_TIMEOUT:-110} s under Wine"
exit $status
