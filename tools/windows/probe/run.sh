#!/usr/bin/env bash
# Builds the probe programs against the Windows libraries in PREFIX and runs them under Wine, in a
# Wine prefix of their own: the libraries' program, then the window headless (offscreen) and with
# the Windows platform on a private Xvfb, whose screen is kept as a picture; where the machine has a
# default CUPS queue of cups-pdf, a page printed to it in each of the program's Windows fonts.
#   bash tools/windows/probe/run.sh PREFIX [OUTDIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
out=${2:-$PWD/build-windows-probe}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
xvfb=
export WINEPREFIX="$tmp/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

cmake -S "$here" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$out/build" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }
rm -rf "$out/app"
bash "$here/../../windows.sh" deploy "$out/app" "$out/build/probe_widgets.exe" "$out/build/probe_libs.exe"
echo "deployed beside the programs:"
(cd "$out/app" && find . -type f ! -name 'probe_*' | sort | sed 's/^/  /')

# Wine's session (wineserver and its desktop) takes the display it first sees, so the private X
# server comes first, for every run: one started without a display never shows a window later.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"

start=$SECONDS
"$wine" wineboot -i >/dev/null 2>&1
echo "Wine prefix made in $((SECONDS - start)) s"

cd "$out/app"
echo "--- probe_libs"
timeout 60 "$wine" probe_libs.exe "$tmp"
echo "--- probe_widgets -platform offscreen"
start=$SECONDS
timeout 120 "$wine" probe_widgets.exe -platform offscreen
echo "ended after $((SECONDS - start)) s"

echo "--- probe_widgets on Xvfb (windows platform)"
start=$SECONDS
PROBE_SHOW_MS=1500 timeout 120 "$wine" probe_widgets.exe | tee "$tmp/widgets.out" &
for _ in $(seq 1200); do grep -q '^painted' "$tmp/widgets.out" 2>/dev/null && break; sleep 0.1; done
import -window root "$out/probe-windows.png"
wait $!
echo "ended after $((SECONDS - start)) s; screen: $out/probe-windows.png"

# Printing through Wine's printer driver to the machine's default CUPS queue, on the Windows platform
# (offscreen, the pages come out blank). A PDF queue's files are found by the mark each page carries.
queue=$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p')
pdf_dir=$(sed -n 's/^Out //p' "/etc/cups/cups-pdf-$queue.conf" 2>/dev/null)
if [ -z "$queue" ] || [ ! -d "$pdf_dir" ]; then
  echo "--- no default cups-pdf queue: printing not tried"
  exit 0
fi
reg=$(cd "$here/.." && pwd)/wine-fonts.reg
"$wine" regedit /S "Z:${reg//\//\\}"
/usr/lib/wine/wineserver -w
failed=0
for font in "Times New Roman" "Arial" "MS Sans Serif" "Liberation Serif"; do
  mark="probe$$${font// /}" # letters and digits: a printed hyphen comes back as a soft one
  echo "--- printing in $font to $queue"
  timeout 120 "$wine" probe_widgets.exe --print "$font" "$mark" | grep '^print:' || true
  found=
  for _ in $(seq 100); do
    found=$(for f in $(ls -t "$pdf_dir" | head -20); do pdftotext "$pdf_dir/$f" - 2>/dev/null | grep -q -- "$mark" && { echo "$f"; break; }; done || true)
    [ -n "$found" ] && break
    sleep 0.2
  done
  if [ -n "$found" ]; then
    echo "  $(pdftotext -layout "$pdf_dir/$found" - | grep -m1 -- "$mark" | sed 's/^ *//')"
    echo "  fonts: $(pdffonts "$pdf_dir/$found" | tail -n +3 | awk '{print $1}' | tr '\n' ' ')"
    rm -f "$pdf_dir/$found"
  else
    echo "  no page with the mark in $pdf_dir"
    failed=1
  fi
done
exit "$failed"
