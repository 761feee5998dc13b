#!/usr/bin/env bash
# Checks Orlakt as it is installed: builds the Debian package and runs lintian on it, installs into a
# temporary DESTDIR and validates the menu entry and the AppStream file there, checks the icons, and
# starts the installed launcher on a virtual X display (Xvfb) with a fresh HOME and XDG_DATA_HOME.
# There xdotool takes one phone in, as a user would, and the check reads the register the program
# wrote back from the launcher's data folder. Every wait is bounded; any fault stops with a message.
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
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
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
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || lintian_rc=$?
grep -v "^running with root privileges" "$work/lintian" || true
[ "$lintian_rc" = 0 ] || fail "lintian reports an error on $deb"
dpkg-deb -f "$deb" Depends | grep -q "fonts-liberation" || fail "the package does not depend on fonts-liberation"
dpkg-deb -f "$deb" Depends | grep -q "libcups2" || fail "the package does not depend on libcups2"
dpkg-deb -f "$deb" Depends | grep -q "libqt6sql6-psql" || fail "the package does not depend on Qt's PostgreSQL driver"
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "shlibdeps did not name the Qt libraries"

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
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || {
  cat "$work/appstream"
  fail "appstreamcli validate: $metainfo"
}
grep -qx "Icon=$app_id" "$desktop" || fail "the menu entry's icon is not $app_id"
grep -qx "Exec=orlakt-launcher" "$desktop" || fail "the menu entry does not run the launcher"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the AppStream id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream file does not launch $app_id.desktop"
version=$(sed -n 's/^project(orlakt VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream release is not version $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
[ -f "$usr/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
say "installed files, menu entry, AppStream file and icons are valid"

# The installed launcher on a virtual display, with a home of its own. It starts in a folder of
# its own too, which must stay empty: the program writes only into the launcher's data folder.
home=$work/home
xdg_data=$work/xdg-data
start_dir=$work/start
mkdir -p "$home" "$start_dir"
data=$xdg_data/orlakt

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start ($(cat "$work/xvfb.log"))"
export DISPLAY=:$(head -n 1 "$work/display")

(cd "$start_dir" && exec env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$xdg_data" DISPLAY="$DISPLAY" \
  QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$usr/bin/orlakt-launcher") >"$work/program.log" 2>&1 &
program_pid=$!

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

# The first start finds no register: the program says so before its main window.
box=$(window Orlakt)
[ -d "$data" ] || fail "the launcher did not create $data"
[ "$(readlink "/proc/$program_pid/cwd")" = "$data" ] ||
  fail "the program runs in $(readlink "/proc/$program_pid/cwd"), not in $data"
xdotool key Return
# The box goes away before the main window comes up.
for _ in $(seq 1 50); do
  xdotool search --onlyvisible --name "^Orlakt\$" 2>/dev/null | grep -qx "$box" || break
  sleep 0.1
done
main=$(window Orlakt "$box")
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
window "Печать" >/dev/null
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=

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

# Without XDG_DATA_HOME the data folder is ~/.local/share/orlakt.
(cd "$start_dir" && exec env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
  "$usr/bin/orlakt-launcher") >"$work/program.log" 2>&1 &
program_pid=$!
window Orlakt >/dev/null
[ "$(readlink "/proc/$program_pid/cwd")" = "$home/.local/share/orlakt" ] ||
  fail "without XDG_DATA_HOME the program runs in $(readlink "/proc/$program_pid/cwd"), not in ~/.local/share/orlakt"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
say "without XDG_DATA_HOME the launcher uses ~/.local/share/orlakt"
