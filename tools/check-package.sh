#!/usr/bin/env bash
# Checks Orlakt as it is installed: builds the Debian package and runs lintian on it (its
# informational hardening tags included), checks the packaged program's hardening (full RELRO,
# bind-now, PIE, fortified calls, no .comment), what the package depends on and recommends, installs
# into a temporary DESTDIR and validates the menu entry and the AppStream file there, checks the
# icons, the manual pages and the guides beside them, tries the program's command line with no
# display, and starts the installed launcher on a virtual X display (Xvfb) with a fresh HOME and
# XDG_DATA_HOME and a session bus of its own. The first start from the menu must open the main
# window with no message; xdotool takes one phone in, as a user would, prints its label from the
# receipt prompt, and the check reads the register the program wrote back from the launcher's data
# folder; then it reprints that receipt (to the print queue of tools/print-queue.sh where there is
# one) and opens the year's chart: the windows the program loads from its module. Every wait is
# bounded; any fault stops with a message.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
app_id=org.orlakt.Orlakt

fail() {
  echo "check-package: FAILED: $*" >&2
  exit 1
}
say() { echo "check-package: $*"; }

work=$(mktemp -d)
xvfb_pid=
program_pid=
session_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$session_pid" ] && kill "$session_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The package, and what lintian says about it.
deb=$(bash tools/package.sh | tail -n 1)
[ -f "$deb" ] || fail "no package came out of tools/package.sh"
say "package $(basename "$deb")"
lintian_rc=0
lintian --pedantic --fail-on error,warning,pedantic "$deb" >"$work/lintian" 2>&1 || lintian_rc=$?
grep -v "^running with root privileges" "$work/lintian" || true
[ "$lintian_rc" = 0 ] || fail "lintian --pedantic reports on $deb"
# Its informational tags too: built with Debian's hardening flags, stripped of the compilers' notes.
lintian --pedantic --display-info "$deb" >"$work/lintian-info" 2>&1 || true
for tag in hardening-no-relro hardening-no-bindnow hardening-no-fortify-functions hardening-no-pie \
  binary-has-unneeded-section; do
  grep -q " $tag " "$work/lintian-info" && fail "lintian: $(grep " $tag " "$work/lintian-info" | head -n 1)"
done
# The same seen in the program itself: a read-only relocation segment resolved at start (full
# RELRO), fortified calls of the C library, a position-independent executable, no .comment.
program_elf=$work/orlakt.elf
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/orlakt >"$program_elf"
readelf -lW "$program_elf" >"$work/segments"
readelf -dW "$program_elf" >"$work/dynamic"
readelf --dyn-syms -W "$program_elf" >"$work/symbols"
readelf -SW "$program_elf" >"$work/sections"
grep -q GNU_RELRO "$work/segments" || fail "the program has no RELRO segment"
grep -Eq '\(FLAGS_1\).*NOW' "$work/dynamic" || fail "the program is not linked with -z now"
grep -Eq '\(FLAGS_1\).*PIE' "$work/dynamic" || fail "the program is not position-independent"
grep -Eq ' __[a-z0-9_]+_chk@' "$work/symbols" || fail "the program calls no fortified function"
grep -q ' \.comment ' "$work/sections" && fail "the packaged program keeps its .comment section"
say "lintian is content; the program is hardened (RELRO, bind-now, PIE, fortified) and stripped"
# Package names in a Depends or Recommends field, without their versions.
names() { dpkg-deb -f "$deb" "$1" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep -v '^$'; }
names Depends >"$work/depends"
names Recommends >"$work/recommends"
for p in fonts-liberation libcups2 libqt6widgets6 libqt6sql6; do
  grep -qx "$p" "$work/depends" || fail "the package does not depend on $p"
done
# A shop with one desk installs without the server's parts; they are recommended.
for p in libqt6sql6-psql libpq5; do
  grep -qx "$p" "$work/depends" && fail "the package depends on $p, which only a register on a server needs"
  grep -qx "$p" "$work/recommends" || fail "the package does not recommend $p"
done
grep -qx qt6-translations-l10n "$work/recommends" || fail "the package does not recommend qt6-translations-l10n"

# The same files through cmake --install into a temporary DESTDIR.
dest=$work/dest
DESTDIR=$dest cmake --install build --prefix /usr >/dev/null
(cd "$dest" && find . -type f -o -type l | sed 's|^\./|./|' | sort) >"$work/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/packaged"
diff -u "$work/packaged" "$work/installed" || fail "the package and cmake --install hold different files"

usr=$dest/usr
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
[ -x "$usr/bin/orlakt" ] || fail "no program in bin"
[ -x "$usr/bin/orlakt-launcher" ] || fail "no launcher in bin"
desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream" 2>&1 || {
  cat "$work/appstream"
  fail "appstreamcli validate: $metainfo"
}
grep -qx "Icon=$app_id" "$desktop" || fail "the menu entry's icon is not $app_id"
grep -qx "Exec=orlakt-launcher" "$desktop" || fail "the menu entry does not run the launcher"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the AppStream id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream file does not launch $app_id.desktop"
version=$(sed -n 's/^project(orlakt VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
revision=$(sed -n 's/^set(ORLAKT_DEBIAN_REVISION \([0-9]*\))/\1/p' packaging/CMakeLists.txt)
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream release is not version $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-$revision" ] || fail "the package version is not $version-$revision"
zcat "$usr/share/doc/orlakt/changelog.Debian.gz" | sed -n 1p | grep -q "^orlakt ($version-$revision) " ||
  fail "the changelog's last entry is not $version-$revision"
for tag in '<url type="homepage">' '<screenshots>' '<content_rating type="oars-1.1"'; do
  grep -qF "$tag" "$metainfo" || fail "the AppStream file has no $tag"
done
for page in man1/orlakt.1.gz man1/orlakt-launcher.1.gz ru/man1/orlakt.1.gz ru/man1/orlakt-launcher.1.gz; do
  [ -f "$usr/share/man/$page" ] || fail "no manual page $page"
done
# (Each text is read whole before it is searched: grep -q ends at the first match, and under
# pipefail the writer it leaves behind would fail the check.)
manual=$(zcat "$usr/share/man/man1/orlakt.1.gz" | sed 's/\\-/-/g')
for part in OPTIONS FILES ENVIRONMENT "EXIT STATUS" orlakt-launcher .orlakt.lock server.ini backup base.dat.unread base.dat.replaced; do
  grep -qF "$part" <<<"$manual" || fail "the manual page says nothing of $part"
done
# The guides, as in the tree, with every picture the user's guide shows beside it, named by each
# manual page.
doc=$usr/share/doc/orlakt
for guide in using server; do
  [ -f "$doc/$guide.md.gz" ] || fail "no $guide.md.gz in /usr/share/doc/orlakt"
  zcat "$doc/$guide.md.gz" | cmp -s - "docs/$guide.md" || fail "$guide.md.gz is not docs/$guide.md"
  for page in man1/orlakt.1.gz man1/orlakt-launcher.1.gz ru/man1/orlakt.1.gz ru/man1/orlakt-launcher.1.gz; do
    grep -qF "/usr/share/doc/orlakt/$guide.md.gz" <<<"$(zcat "$usr/share/man/$page")" || fail "$page does not name $guide.md.gz"
  done
  while read -r picture; do
    [ -f "$doc/$picture" ] || fail "$guide.md shows $picture, which is not beside it"
    cmp -s "$doc/$picture" "docs/$picture" || fail "$doc/$picture is not docs/$picture"
  done < <(zcat "$doc/$guide.md.gz" | sed -n 's/.*!\[[^]]*\](\([^)]*\)).*/\1/p')
done
[ -f "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
say "installed files, menu entry, AppStream file, icons, manual pages and guides are valid"

# The command line, with no display and a home of its own: --help and --version print in Russian and
# end with 0, a wrong option ends with 2, and none of them writes a file.
cli=$work/cli
mkdir -p "$cli/home" "$cli/cwd"
try() { (cd "$cli/cwd" && env -i PATH="$PATH" HOME="$cli/home" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$usr/bin/orlakt" "$@"); }
rc=0
try --help >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] || fail "orlakt --help ended with $rc: $(cat "$work/err")"
grep -q "^Использование: orlakt" "$work/out" && grep -q -- "--data ПАПКА" "$work/out" ||
  fail "orlakt --help printed: $(cat "$work/out")"
rc=0
try --version >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] && [ "$(cat "$work/out")" = "Orlakt, версия $version" ] || fail "orlakt --version ended with $rc: $(cat "$work/out" "$work/err")"
rc=0
try --no-such-option >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] || fail "orlakt --no-such-option ended with $rc, not 2"
grep -q "неизвестный параметр «--no-such-option»" "$work/err" || fail "orlakt --no-such-option said: $(cat "$work/err")"
[ -z "$(find "$cli" -mindepth 2)" ] || fail "the command line wrote files: $(find "$cli" -mindepth 2)"
say "orlakt --help, --version and a wrong option end with 0, 0 and 2 and write nothing"

# The installed launcher on a virtual display (kept as it is between the programs: -noreset), with a
# home of its own. It starts in a folder of its own too, which must stay empty: the program writes
# only into the launcher's data folder.
home=$work/home
xdg_data=$work/xdg-data
start_dir=$work/start
mkdir -p "$home" "$start_dir"
data=$xdg_data/orlakt

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start ($(cat "$work/xvfb.log"))"
export DISPLAY=:$(head -n 1 "$work/display")

# Starts the installed program in the background, in the folder $1, with the environment and the
# command after it, and with a session bus of its own (dbus-run-session) as a desktop session gives
# it one: without a bus, libdbus would autolaunch one where dbus-x11 is installed, writing into the
# home, and the check would judge the machine instead of the program. program_pid is the program
# itself (the launcher becomes it), session_pid the bus's runner.
start() {
  local dir=$1
  shift
  (cd "$dir" && exec env -i PATH="$PATH" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$@") \
    >"$work/program.log" 2>&1 &
  session_pid=$!
  program_pid=
  for _ in $(seq 1 100); do
    program_pid=$(pgrep -P "$session_pid" -x orlakt) && break
    sleep 0.05
  done
  [ -n "$program_pid" ] || fail "the program did not start: $(cat "$work/program.log")"
  grep -q '^DBUS_SESSION_BUS_ADDRESS=' <<<"$(tr '\0' '\n' <"/proc/$program_pid/environ")" ||
    fail "the program runs without the session bus of its own"
}
# Ends the program started last, and its bus.
stop() {
  kill "$program_pid"
  wait "$session_pid" 2>/dev/null || true
  program_pid=
  session_pid=
}
command -v dbus-run-session >/dev/null || fail "dbus-run-session (dbus-daemon) is not installed"

start "$start_dir" HOME="$home" XDG_DATA_HOME="$xdg_data" dbus-run-session -- "$usr/bin/orlakt-launcher"

# Waits up to 15 s for a visible window whose title is exactly $1 (and whose id is not $2), gives
# it the keyboard, prints its id.
window() {
  local id
  for _ in $(seq 1 150); do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/program.log")"
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${2:-none}" | tail -n 1) || true
    if [ -n "$id" ]; then
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      sleep 0.3
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  fail "no window \"$1\" within 15 s: $(cat "$work/program.log")"
}

# The program's data folder, from its command line.
data_of() { tr '\0' '\n' <"/proc/$1/cmdline" | sed -n '/^--data$/{n;p;q}'; }
# Width of a window: the main window is 1030 pixels wide, a message box far less.
width() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }

# The first start from the menu: the launcher makes the data folder, for the user alone, with an
# empty register in it, and the first window is the main window, with no message before it.
main=$(window Orlakt)
[ -d "$data" ] || fail "the launcher did not create $data"
[ "$(stat -c %a "$data")" = 700 ] || fail "the launcher made $data with mode $(stat -c %a "$data"), not 700"
[ -f "$data/base.dat" ] && [ ! -s "$data/base.dat" ] || fail "the launcher put no empty register into $data"
[ "$(stat -c %a "$data/base.dat")" = 600 ] || fail "the launcher made base.dat with mode $(stat -c %a "$data/base.dat"), not 600"
[ "$(data_of "$program_pid")" = "$data" ] || fail "the program was not started with --data $data"
[ "$(width "$main")" = 1030 ] || fail "the first window is $(width "$main") pixels wide, not the main window: a message?"
sleep 1
[ "$(xdotool search --onlyvisible --name "^Orlakt\$" 2>/dev/null | wc -l)" = 1 ] ||
  fail "another window besides the main one on the first start"
# The program's own icon on its window, at the sizes the desktop draws.
icon_ok=
for _ in $(seq 1 20); do
  xprop -id "$main" _NET_WM_ICON >"$work/icon" 2>&1 || true
  grep -q "Icon (32 x 32)" "$work/icon" && icon_ok=1 && break
  sleep 0.1
done
[ -n "$icon_ok" ] || fail "the main window $main ($(xprop -id "$main" WM_NAME 2>&1)) shows no icon of the program's: $(head -c 300 "$work/icon")"
xdotool key ctrl+n
window "Новая квитанция" >/dev/null
# Name, phone, maker (first in the list), model, IMEI, battery, fault (first in the list), price;
# Enter moves from field to field and the last one takes the phone in.
xdotool type --delay 20 Ivanov
xdotool key Return
xdotool type --delay 20 5551234
xdotool key Return Return
xdotool type --delay 20 A52
xdotool key Return
xdotool type --delay 20 356938035643809
xdotool key Return Return Return
xdotool type --delay 20 900
xdotool key Return
for _ in $(seq 1 100); do
  [ -s "$data/base.dat" ] && break
  sleep 0.1
done
[ -s "$data/base.dat" ] || fail "the program wrote no register into $data: $(cat "$work/program.log")"
# Saved before the receipt prompt opens; once the prompt is up, the file is whole.
prompt=$(window "Печать")

# The print queue "PDF" of tools/print-queue.sh, where it is the default printer: what the program
# prints there is read back from the PDF files cups-pdf writes.
pdf_out=
if command -v lpstat >/dev/null && timeout 5 lpstat -d 2>/dev/null | grep -q "destination: PDF$"; then
  pdf_out=$(sed -n 's/^Out //p' /etc/cups/cups-pdf-PDF.conf 2>/dev/null)
  [ -d "$pdf_out" ] || pdf_out=
fi
# Prints in the print dialog that has the keyboard and waits for the PDF with the phone on it ($1
# says what it is), then removes that PDF.
print_to_pdf() {
  touch "$work/before-print"
  xdotool key Return
  printed=
  for _ in $(seq 1 300); do
    while read -r pdf; do
      grep -q "Ivanov" <<<"$(pdftotext -layout "$pdf" - 2>/dev/null)" && printed=$pdf && break
    done < <(find "$pdf_out" -name '*.pdf' -newer "$work/before-print")
    [ -n "$printed" ] && break
    sleep 0.1
  done
  [ -n "$printed" ] || fail "no $1 of the phone came out of the queue PDF into $pdf_out within 30 s"
  rm -f "$printed"
}
# The device label from the receipt prompt ("Этикетка", under its picture), through the print
# dialog, as the barcode and label printing of the program's module.
xdotool mousemove --window "$prompt" 52 116 click 1
window "(Печать|Print)" "$prompt" >/dev/null
if [ -n "$pdf_out" ]; then
  print_to_pdf label
  label_said="printed the phone's label to the queue PDF"
else
  xdotool key Escape
  label_said="opened the label's print dialog (no queue PDF here to print to)"
fi
window "Печать" >/dev/null
stop
say "the installed program $label_said"

# One record of 1128 bytes with what was typed, in the fields where the register keeps them.
base=$data/base.dat
[ "$(stat -c %s "$base")" = 1128 ] || fail "the register holds $(stat -c %s "$base") bytes, not one record"
field() { # offset, expected text: the length byte, then the text
  printf "\\$(printf '%03o' "${#2}")%s" "$2" >"$work/expected"
  cmp -s -n $((${#2} + 1)) -i "$1:0" "$base" "$work/expected" || fail "the register's field at $1 is not \"$2\""
}
field 0 1
field 51 Ivanov
field 102 5551234
field 204 356938035643809
field 408 900
field 510 -
printf '\002\000\000\000' >"$work/expected"
cmp -s -n 4 -i 1124:0 "$base" "$work/expected" || fail "the register's next receipt number is not 2"

# Nothing else was written: not in the start folder, not in the home (Qt's and fontconfig's caches
# aside), not beside the data folder.
[ -z "$(ls -A "$start_dir")" ] || fail "the program wrote into the folder it was started from: $(ls -A "$start_dir")"
# (The program may keep more files of its own in the data folder, a lock beside the register, say.)
elsewhere=$(cd "$work" && find home xdg-data -type f -not -path 'home/.cache/*' -not -path 'xdg-data/orlakt/*' | sort)
[ -z "$elsewhere" ] || fail "files written outside the data folder: $elsewhere"
say "the launcher made $data; the program took a phone in and wrote its register there, nothing elsewhere"

# The print and chart windows, which the program loads from its module once its window is up: the
# receipt of that phone reprinted (Ctrl+P) through the print dialog, and the year's chart from the
# reports. Where tools/print-queue.sh made its queue "PDF" the default printer, the receipt is
# printed there and read back from the PDF; elsewhere the print dialog is closed unprinted.
start "$start_dir" HOME="$home" XDG_DATA_HOME="$xdg_data" dbus-run-session -- "$usr/bin/orlakt-launcher"
main=$(window Orlakt)
xdotool key ctrl+p
window Confirm >/dev/null
xdotool key Return
window "(Печать|Print)" >/dev/null
if [ -n "$pdf_out" ]; then
  print_to_pdf receipt
  said="printed the receipt to the queue PDF"
else
  xdotool key Escape
  said="opened the print dialog (no queue PDF here to print to)"
fi
window Orlakt >/dev/null
xdotool key F1
reports=$(window "Отчеты")
# "График за год..." in the reports window.
xdotool mousemove --window "$reports" 248 170 click 1
window "График за [0-9]+ год" >/dev/null
stop
say "the installed program $said and showed the year's chart"

# Without XDG_DATA_HOME the data folder is ~/.local/share/orlakt, and its first start is as quiet.
start "$start_dir" HOME="$home" dbus-run-session -- "$usr/bin/orlakt-launcher"
main=$(window Orlakt)
[ "$(data_of "$program_pid")" = "$home/.local/share/orlakt" ] ||
  fail "without XDG_DATA_HOME the program works in $(data_of "$program_pid"), not in ~/.local/share/orlakt"
[ "$(width "$main")" = 1030 ] || fail "the first start without XDG_DATA_HOME shows a message first"
[ "$(stat -c %a "$home/.local/share/orlakt")" = 700 ] || fail "~/.local/share/orlakt is not for the user alone"
stop
say "without XDG_DATA_HOME the launcher uses ~/.local/share/orlakt, as quietly"

# Started by hand in a folder without a register, the program still says so before its window.
by_hand=$work/by-hand
mkdir -p "$by_hand"
start "$by_hand" HOME="$home" dbus-run-session -- "$usr/bin/orlakt"
box=$(window Orlakt)
[ "$(width "$box")" != 1030 ] || fail "started by hand with no register, the program showed no message"
xdotool key Return
main=$(window Orlakt "$box")
stop
say "started by hand with no register, the program says so first"
