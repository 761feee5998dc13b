#!/usr/bin/env bash
# The Windows program as a shop gets it, under Wine (run by `tools/windows.sh test`, which has
# prepared the Wine prefix and the display):
#   1. the installer, silently (/S): the program, the Start menu entry and the uninstaller in place;
#      the entry's program starts Orlakt on %LOCALAPPDATA%\Orlakt, made with an empty register, to
#      its main window (a picture of the screen: OUT/installed-main-window.png); a phone taken in
#      there (the tests' hand, tests/support/driver.cpp); the uninstaller removes the program and
#      leaves the register as it was;
#   2. a register folder of the Linux build (two phones taken in by the Linux program) opened by
#      the Windows program, which takes a third phone in: its base.dat is byte for byte the one
#      the Linux program writes for the same third phone;
#   3. the zip unpacked into a folder holding that register, the program started there without
#      --data: it works on the register of that folder, with the same bytes again.
#   tools/windows/program-test.sh WINDOWS_BUILD LINUX_BUILD OUT
# Prints "ok N - ..." or "not ok N - ..." per check (TAP), and exits non-zero on a failure; 77
# (skipped) where the installer or the Linux build is not there. ctest runs it (tests/CMakeLists.txt).
set -uo pipefail
wbuild=$1 lbuild=$2 out=$3
mkdir -p "$out"
wine=/usr/lib/wine/wine64
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
n=0 failed=0
check() { # NAME COMMAND...
  local name=$1; shift
  n=$((n + 1))
  if "$@"; then echo "ok $n - $name"; else echo "not ok $n - $name"; failed=$((failed + 1)); fi
}
version=$(sed -n 's/^project(orlakt VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
setup="$wbuild/orlakt-$version-setup.exe"
[ -e "$setup" ] || { echo "no installer $setup: tools/windows.sh build makes it"; exit 77; }
[ -x "$lbuild/orlakt" ] || { echo "no Linux build in $lbuild"; exit 77; }
: "${WINEPREFIX:?run through tools/windows.sh test}"
user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData 2>/dev/null | grep -v Public | head -n1)
local_app="$user_dir/Local"
installed="$local_app/Programs/Orlakt"
register="$local_app/Orlakt"
rm -rf "$installed" "$register"

# The tests' hand, loaded by the program itself from the folder Qt's plugin path names.
# Wine passes no QT_ variable of Linux's environment on: they are set in Windows' own.
drive() { # DRIVE_STEPS PROGRAM ARGS...
  local steps=$1; shift
  ORLAKT_DRIVE=$steps timeout 120 "$wine" cmd /c "set QT_PLUGIN_PATH=$(winpath "$wbuild/tests/plugins")&& set QT_QPA_GENERIC_PLUGINS=orlaktdriver&& $*" >"$out/drive.log" 2>&1
}

# --- 1. The installer
timeout 300 "$wine" "$setup" /S >/dev/null 2>&1
check "the installer puts the program in %LOCALAPPDATA%\\Programs\\Orlakt" test -s "$installed/orlakt.exe"
check "the installer makes the Start menu entry" \
  test -s "$user_dir/Roaming/Microsoft/Windows/Start Menu/Programs/Orlakt.lnk"
check "the installer writes the uninstaller" test -s "$installed/uninstall.exe"

# The Start menu entry's program, as the entry starts it; its main window on the screen.
( timeout 120 "$wine" "$installed/orlakt-launcher.exe" -platform windows >/dev/null 2>&1 ) &
for _ in $(seq 300); do [ -e "$register/.orlakt.lock" ] && break; sleep 0.1; done
check "the first start makes %LOCALAPPDATA%\\Orlakt with an empty register" \
  test -e "$register/base.dat" -a ! -s "$register/base.dat"
sleep 4 # the main window painted
import -window root "$out/installed-main-window.png"
check "the main window is on the screen ($out/installed-main-window.png)" \
  test "$(convert "$out/installed-main-window.png" -format '%k' info: 2>/dev/null || echo 0)" -gt 50
"$wine" taskkill /im orlakt.exe >/dev/null 2>&1 || true
for _ in $(seq 100); do [ ! -e "$register/.orlakt.lock" ] && break; sleep 0.1; done

drive intake "$(winpath "$installed/orlakt.exe")" --data "$(winpath "$register")"
check "the installed program takes a phone in" test "$(stat -c %s "$register/base.dat")" -eq 1128
cp "$register/base.dat" "$out/installed-base.dat"

uninstaller_ran=$(mktemp)
timeout 120 "$wine" "$installed/uninstall.exe" /S >/dev/null 2>&1 && : >"$uninstaller_ran"
# The uninstaller runs on from a copy of itself; its last steps are the entry and the registry.
lnk="$user_dir/Roaming/Microsoft/Windows/Start Menu/Programs/Orlakt.lnk"
for _ in $(seq 300); do [ ! -e "$installed/orlakt.exe" ] && [ ! -e "$lnk" ] && break; sleep 0.1; done
sleep 1
rm -f "$uninstaller_ran"
check "the uninstaller removes the program" test ! -e "$installed/orlakt.exe"
check "the uninstaller removes the Start menu entry" \
  test ! -e "$user_dir/Roaming/Microsoft/Windows/Start Menu/Programs/Orlakt.lnk"
check "the uninstaller leaves the register as it was" cmp -s "$register/base.dat" "$out/installed-base.dat"

# --- 2. A folder of the Linux build, opened and written by the Windows build
linux_drive() { # DRIVE_STEPS FOLDER
  env -i PATH="$PATH" HOME="$out/linux-home" XDG_CONFIG_HOME="$out/linux-home/config" \
    XDG_DATA_HOME="$out/linux-home/data" XDG_CACHE_HOME="$out/linux-home/cache" \
    XDG_RUNTIME_DIR="$out/linux-home/runtime" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    QT_PLUGIN_PATH="$lbuild/tests/plugins" QT_QPA_GENERIC_PLUGINS=orlaktdriver ORLAKT_DRIVE=$1 \
    timeout 120 "$lbuild/orlakt" --data "$2" >"$out/linux-drive.log" 2>&1
}
mkdir -p "$out/linux-home/runtime" && chmod 700 "$out/linux-home/runtime"
rm -rf "$out/linux" "$out/windows" "$out/linux-again"
mkdir -p "$out/linux"
: >"$out/linux/base.dat"
linux_drive intake,intake "$out/linux"
check "the Linux program writes a register of two phones" test "$(stat -c %s "$out/linux/base.dat")" -eq 2256
cp -a "$out/linux" "$out/windows"
cp -a "$out/linux" "$out/linux-again"
drive intake "$(winpath "$wbuild/app/orlakt.exe")" --data "$(winpath "$out/windows")"
linux_drive intake "$out/linux-again"
check "the Windows program opens the Linux register and adds the third phone" \
  test "$(stat -c %s "$out/windows/base.dat")" -eq 3384
check "the Windows program writes the register as the Linux program does" \
  cmp -s "$out/windows/base.dat" "$out/linux-again/base.dat"

# --- 3. The zip, unpacked where a register is, started there with no --data
zip="$wbuild/orlakt-$version-windows.zip"
rm -rf "$out/unpacked"
mkdir -p "$out/unpacked"
cp "$out/linux/base.dat" "$out/unpacked/"
(cd "$out/unpacked" && unzip -q "$zip")
check "the zip holds the program at its top" test -s "$out/unpacked/orlakt.exe"
drive intake "cd /d $(winpath "$out/unpacked")&& orlakt.exe"
check "started in the folder, the unpacked program works on the register there" \
  cmp -s "$out/unpacked/base.dat" "$out/linux-again/base.dat"

echo "1..$n"
[ $failed -eq 0 ]
