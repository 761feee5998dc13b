#!/usr/bin/env bash
# Builds for 64-bit Windows on Debian 12, with Debian's MinGW-w64 and nothing but Debian's archive.
#
#   bash tools/windows.sh [build]         the Windows libraries (once per machine), then Orlakt and its
#                                         tests cross-compiled into build-windows/, with the installer
#                                         and the zip
#   bash tools/windows.sh libs            the Windows libraries alone; prints their folder
#   bash tools/windows.sh probe           builds the small programs of tools/windows/probe and runs
#                                         them under Wine
#   bash tools/windows.sh check [--stub-missing] [FILE...]
#                                         configures the tree for Windows in build-windows/ and
#                                         compiles each source there on its own (-fsyntax-only),
#                                         listing the errors per file
#   bash tools/windows.sh deploy DIR EXE...
#                                         copies beside the programs the DLLs and Qt plugins they need
#   bash tools/windows.sh test            runs the Windows build's tests under Wine (ctest there)
#   bash tools/windows.sh available       says whether this machine can have the Windows build
#   bash tools/windows.sh figures [ROUNDS] [SIZES...]
#                                         start-up figures under Wine beside a minimal Qt window
#
# The libraries (Qt's qtbase and Qt Charts, SQLite, OpenSSL, libpq, zint, zlib and
# tl::expected) are built from Debian's source packages into a cache outside the clone:
# ${ORLAKT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orlakt-windows}/<versions and options>/.
# The folder's name changes with any source version, the compiler's or the build options, so a
# folder once complete is never built again; a build cut off half-way is taken up again on the next
# run, and only the stamp file written last (orlakt-windows.stamp) makes the folder complete.
# The build uses ORLAKT_WINDOWS_JOBS parallel jobs (6 unless set).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${ORLAKT_WINDOWS_JOBS:-6}
root=${ORLAKT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orlakt-windows}
target=x86_64-w64-mingw32
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

say() { printf 'windows.sh: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

# --- Debian's packages --------------------------------------------------------------------------

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          libz-mingw-w64-dev libz-mingw-w64 ninja-build cmake make perl tcl pkg-config dpkg-dev
          qt6-base-dev-tools qt6-base-dev libexpected-dev wine64 nsis xvfb imagemagick
          fonts-liberation cups-client poppler-utils zip unzip)

install_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  say "installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Source packages come from the same archive as the binary ones: a deb-src twin of each entry of
# Debian's archive (same URIs, suites and components), added once, in a file of its own.
twin_file=/etc/apt/sources.list.d/orlakt-deb-src.sources

debian_entries_as_deb_src() {
  # deb822 files: every enabled paragraph of Types "deb" whose URIs are Debian's archive.
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$twin_file" ] || continue
    awk -v RS= -v ORS='\n\n' '
      {
        types = ""; uris = ""; enabled = "yes"; out = ""
        n = split($0, line, "\n")
        for (i = 1; i <= n; i++) {
          if (line[i] ~ /^#/) continue
          if (line[i] ~ /^Types:/) { types = line[i]; continue }
          if (line[i] ~ /^URIs:/) uris = line[i]
          if (line[i] ~ /^Enabled:/) enabled = tolower(line[i])
          out = out line[i] "\n"
        }
        if (types ~ /[ \t]deb([ \t]|$)/ && enabled !~ /no/ && uris ~ /\/debian(-security)?\/?([ \t]|$)/)
          printf "Types: deb-src\n%s\n", out
      }' "$f"
  done
  # One-line lists.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk '$1 == "deb" && $0 ~ /\/debian(-security)?\/? / {
      sub(/^deb/, ""); printf "# from %s\nTypes: deb-src\n", FILENAME
      # [options] URI suite components
      opts = ""; if (match($0, /\[[^]]*\]/)) { opts = substr($0, RSTART + 1, RLENGTH - 2); $0 = substr($0, RSTART + RLENGTH) }
      n = split($0, w, " "); printf "URIs: %s\nSuites: %s\nComponents:", w[1], w[2]
      for (i = 3; i <= n; i++) printf " %s", w[i]
      printf "\n"
      if (opts ~ /signed-by=/) { sub(/.*signed-by=/, "", opts); sub(/ .*/, "", opts); printf "Signed-By: %s\n", opts }
      printf "\n" }' "$f"
  done
}

have_deb_src_entry() {
  apt-get indextargets --no-release-info --format '$(IDENTIFIER)' 2>/dev/null | grep -qx Sources
}

ensure_deb_src() {
  if ! have_deb_src_entry; then
    local twin
    twin=$(debian_entries_as_deb_src)
    [ -n "$twin" ] || die "no entry of Debian's archive in /etc/apt/sources.list* to add a deb-src twin of"
    say "adding $twin_file"
    printf '# deb-src twins of the entries of Debian'\''s archive (tools/windows.sh)\n%s' "$twin" |
      "${as_root[@]}" tee "$twin_file" >/dev/null
    "${as_root[@]}" apt-get update -qq
  elif ! apt-get source --print-uris -qq qt6-base 2>/dev/null | grep -q '\.dsc'; then
    "${as_root[@]}" apt-get update -qq
  fi
}

# --- Versions and the cache's name --------------------------------------------------------------

sources=(qt6-base qt6-charts sqlite3 openssl postgresql-15 zint)
declare -A srcver # Debian version of each source package, as `apt-get source` would take it

source_versions() {
  local s dsc
  for s in "${sources[@]}"; do
    dsc=$(apt-get source --print-uris -qq --only-source "$s" 2>/dev/null | awk '$2 ~ /\.dsc$/ {print $2; exit}')
    [ -n "$dsc" ] || die "no source package $s in the archive (deb-src)"
    srcver[$s]=${dsc#"${s}_"}
    srcver[$s]=${srcver[$s]%.dsc}
  done
}

binver() { dpkg-query -W -f='${Version}' "$1"; }
# 1:6.4.2+dfsg-10 -> 6.4.2
upstream() { sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' -e 's/[+~].*$//' <<<"$1"; }

# What the libraries are built with; any change makes a cache folder of another name.
qt_options=(-DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_tabletevent=OFF -DFEATURE_system_zlib=OFF
  -DFEATURE_sql_psql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF
  -DFEATURE_sql_db2=OFF -DINPUT_openssl=no)
openssl_options=(mingw64 shared no-tests)
pq_options=(--without-readline --without-icu --without-zlib --without-llvm --with-ssl=openssl)
sqlite_defines=(-DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 -DSQLITE_DEFAULT_FOREIGN_KEYS=0
  -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_SECURE_DELETE
  -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_USE_URI=1)
zint_options=(-DZINT_SHARED=OFF -DZINT_STATIC=ON -DZINT_USE_PNG=OFF -DZINT_USE_QT=OFF -DZINT_TEST=OFF)
recipe=1 # moved when a step below changes what it builds

cache_name() {
  local gcc desc
  gcc=$(binver g++-mingw-w64-x86-64-posix)
  desc=$(printf '%s\n' "recipe $recipe" "gcc $gcc" "zlib $(binver libz-mingw-w64-dev)" \
    "expected $(binver libexpected-dev)" "${qt_options[*]}" "${openssl_options[*]}" \
    "${pq_options[*]}" "${sqlite_defines[*]}" "${zint_options[*]}"; for s in "${sources[@]}"; do echo "$s ${srcver[$s]}"; done
    cat "$here/windows/mingw.cmake")
  printf 'qt%s-charts%s-sqlite%s-openssl%s-pq%s-zint%s-zlib%s-gcc%s-posix-release-%s' \
    "$(upstream "${srcver[qt6-base]}")" "$(upstream "${srcver[qt6-charts]}")" \
    "$(upstream "${srcver[sqlite3]}")" "$(upstream "${srcver[openssl]}")" \
    "$(upstream "${srcver[postgresql-15]}")" "$(upstream "${srcver[zint]}")" \
    "$(upstream "$(binver libz-mingw-w64-dev)")" "$(upstream "$gcc" | cut -d. -f1)" \
    "$(sha256sum <<<"$desc" | cut -c1-8)"
  printf '%s\n' "$desc" >"$root/.desc.$$"
}

# --- Building ------------------------------------------------------------------------------------

# Unpacks a source package (Debian's patches applied) into the work folder; prints its folder.
unpack() {
  local s=$1 v=${srcver[$1]} dir="$work/src-$1"
  if [ ! -e "$dir/.unpacked" ]; then
    # apt-get checks the files already there against the archive's sums and fetches the rest.
    say "fetching the source package $s $v"
    (cd "$root/sources" && apt-get source --download-only -qq --only-source "$s=$v" >/dev/null 2>&1) ||
      (cd "$root/sources" && apt-get source --download-only --only-source "$s=$v") ||
      die "apt-get source $s failed"
    rm -rf "$dir"
    dpkg-source --no-check --no-copy -x "$root/sources/${s}_${v}.dsc" "$dir" >"$work/unpack-$s.log" 2>&1 ||
      { cat "$work/unpack-$s.log" >&2; die "could not unpack $s"; }
    touch "$dir/.unpacked"
  fi
  printf '%s\n' "$dir"
}

# Runs one step with its output in a log; on failure shows the log's end.
logged() {
  local log=$1; shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; die "failed: $* (whole log: $log)"; }
}

done_step() { [ -e "$prefix/.stamps/$1" ]; }
mark_step() { mkdir -p "$prefix/.stamps" && touch "$prefix/.stamps/$1"; }

step() {
  local name=$1 start=$SECONDS
  done_step "$name" && return
  say "building $name"
  "build_$name"
  mark_step "$name"
  say "$name built in $((SECONDS - start)) s"
}

build_toolchain() {
  install -m644 "$here/windows/mingw.cmake" "$prefix/toolchain.cmake"
  mkdir -p "$prefix/include/tl" "$prefix/bin" "$prefix/lib/pkgconfig"
  # tl::expected is a single header.
  install -m644 /usr/include/tl/expected.hpp "$prefix/include/tl/expected.hpp"
  # zlib: Debian's MinGW build of its source (libz-mingw-w64-dev), found through the toolchain file.
}

build_sqlite() {
  local src b="$work/sqlite" log="$work/sqlite.log"
  src=$(unpack sqlite3)
  rm -rf "$b" && mkdir -p "$b"
  # The amalgamation (sqlite3.c) is made with the build machine's compiler and tclsh, then compiled
  # for Windows as sqlite3.dll with its import library.
  (cd "$b" && logged "$log" "$src/configure" --disable-tcl --disable-readline &&
    logged "$log" make sqlite3.c sqlite3.h sqlite3ext.h)
  logged "$log" "$target-gcc-posix" -O2 -shared "${sqlite_defines[@]}" -DSQLITE_API='__declspec(dllexport)' \
    -o "$b/sqlite3.dll" "$b/sqlite3.c" -Wl,--out-implib,"$b/libsqlite3.dll.a"
  install -m755 "$b/sqlite3.dll" "$prefix/bin/"
  install -m644 "$b/libsqlite3.dll.a" "$prefix/lib/"
  install -m644 "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
  local ver; ver=$(upstream "${srcver[sqlite3]}")
  cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $ver
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_openssl() {
  local src log="$work/openssl.log"
  src=$(unpack openssl)
  (cd "$src" &&
    logged "$log" ./Configure "${openssl_options[@]}" --cross-compile-prefix="$target-" CC=gcc-posix \
      --prefix="$prefix" --libdir=lib &&
    logged "$log" make -j"$jobs" build_sw &&
    logged "$log" make install_sw)
}

build_libpq() {
  local src log="$work/libpq.log"
  src=$(unpack postgresql-15)
  (cd "$src" &&
    logged "$log" ./configure --host="$target" CC="$target-gcc-posix" --prefix="$prefix" \
      "${pq_options[@]}" --with-includes="$prefix/include" --with-libraries="$prefix/lib" &&
    logged "$log" make -j"$jobs" -C src/interfaces/libpq &&
    logged "$log" make -C src/interfaces/libpq install)
  install -m644 "$src/src/include/postgres_ext.h" "$src/src/include/pg_config_ext.h" \
    "$src/src/include/pg_config.h" "$prefix/include/"
}

# zint, the barcodes of the printed pages: its library alone, static, without PNG or Qt.
build_zint() {
  local src b="$work/zint" log="$work/zint.log"
  src=$(unpack zint)
  rm -rf "$b"
  logged "$log" cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "${zint_options[@]}"
  logged "$log" cmake --build "$b" -j"$jobs" --target zint-static
  install -m644 "$src/backend/zint.h" "$prefix/include/"
  install -m644 "$(find "$b" -name 'libzint-static.a' | head -n1)" "$prefix/lib/libzint.a"
}

build_qtbase() {
  local src b="$work/qtbase" log="$work/qtbase.log"
  src=$(unpack qt6-base)
  # The build folder is kept until the whole cache is complete: a second run after an interrupted
  # one goes on where Ninja stopped.
  logged "$log" cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}"
  logged "$log" cmake --build "$b" --parallel "$jobs"
  logged "$log" cmake --install "$b"
}

build_qtcharts() {
  local src b="$work/qtcharts" log="$work/qtcharts.log"
  src=$(unpack qt6-charts)
  logged "$log" cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  logged "$log" cmake --build "$b" --parallel "$jobs"
  logged "$log" cmake --install "$b"
}

build_libs() {
  install_packages
  ensure_deb_src
  mkdir -p "$root/sources"
  trap 'rm -f "$root/.desc.$$"' EXIT
  source_versions
  local name; name=$(cache_name)
  prefix="$root/$name"
  work="$root/work-$name"
  if [ -e "$prefix/orlakt-windows.stamp" ]; then
    rm -f "$root/.desc.$$"
    printf '%s\n' "$prefix"
    return
  fi
  # One build at a time on this machine; a second run waits, then finds the folder complete.
  exec 9>"$root/.lock"
  if ! flock -n 9; then
    say "another run builds the Windows libraries; waiting for it"
    flock 9
  fi
  if [ ! -e "$prefix/orlakt-windows.stamp" ]; then
    local start=$SECONDS
    say "building the Windows libraries into $prefix ($jobs jobs)"
    mkdir -p "$prefix" "$work"
    step toolchain
    step sqlite
    step openssl
    step libpq
    step zint
    step qtbase
    step qtcharts
    # Written last: only now is the folder complete.
    mv "$root/.desc.$$" "$prefix/orlakt-windows.stamp"
    rm -rf "$work"
    say "the Windows libraries built in $((SECONDS - start)) s"
  fi
  rm -f "$root/.desc.$$"
  exec 9>&-
  printf '%s\n' "$prefix"
}

# --- Deploying -----------------------------------------------------------------------------------

# Qt's plugins a program of ours loads (there is no windeployqt for a cross build): the Windows
# platform and the headless one for the tests, the native style, and the PostgreSQL and SQLite
# drivers of Qt SQL.
qt_plugins=(platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
            sqldrivers/qsqlpsql.dll sqldrivers/qsqlite.dll imageformats/qico.dll)

# The DLLs a PE file imports by name.
imports() { "$target-objdump" -p "$1" | awk '/DLL Name:/ {print $3}'; }

# Copies every DLL the given programs and plugins need, found in the cache or the MinGW runtime,
# beside them (the plugins into their folders); DLLs of Windows itself are left out. libpq is
# always copied: a program that loads it at run time does not import it.
deploy() {
  local dest=$1; shift
  local queue=("$@") seen=() f dll found d
  local p runtime_dirs
  # The MinGW runtime: libstdc++, libgcc and winpthread.
  runtime_dirs=("$(dirname "$("$target-g++-posix" -print-file-name=libstdc++-6.dll)")" "/usr/$target/lib")
  for p in "${qt_plugins[@]}"; do
    mkdir -p "$dest/$(dirname "$p")"
    install -m755 "$prefix/plugins/$p" "$dest/$p"
    queue+=("$dest/$p")
  done
  queue+=("$prefix/bin/libpq.dll")
  while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}; queue=("${queue[@]:1}")
    case $f in "$dest"/*) ;; *) install -m755 "$f" "$dest/" ;; esac
    for dll in $(imports "$f"); do
      [[ " ${seen[*]-} " == *" ${dll,,} "* ]] && continue
      seen+=("${dll,,}")
      found=
      for d in "$prefix/bin" "${runtime_dirs[@]}"; do
        [ -e "$d/$dll" ] && { found="$d/$dll"; break; }
      done
      [ -n "$found" ] && queue+=("$found")
    done
  done
  # Debian's MinGW runtime and our libraries carry their symbols: 74 MB beside a program, 35 MB
  # stripped. The programs themselves keep theirs.
  find "$dest" -name '*.dll' -exec "$target-strip" --strip-unneeded {} +
}

# --- Orlakt itself --------------------------------------------------------------------------------

tree=$(cd "$here/.." && pwd)
build=${ORLAKT_WINDOWS_BUILD:-$tree/build-windows}

build_tree() {
  local log="$build/configure.log"
  mkdir -p "$build"
  cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/windows/wine-test.sh" >"$log" 2>&1 ||
    { cat "$log" >&2; die "the tree does not configure for Windows"; }
  cmake --build "$build" --parallel "${ORLAKT_BUILD_JOBS:-8}" >"$build/build.log" 2>&1 ||
    { grep -E 'error|FAILED' "$build/build.log" | head -n 40 >&2; die "the Windows build failed (whole log: $build/build.log)"; }
  say "built into $build"
}

# The program's version, as the build knows it.
version() { sed -n 's/^project(orlakt VERSION \([0-9.]*\).*/\1/p' "$tree/CMakeLists.txt"; }

# What a shop gets: the program's folder (the program, the Start menu's launcher, the DLLs, Qt's
# plugins and the Russian words of Qt's own dialogs), as a zip to unpack where the register is,
# and as an installer.
package() {
  local v app zip setup files
  v=$(version)
  app="$build/app"
  zip="$build/orlakt-$v-windows.zip"
  setup="$build/orlakt-$v-setup.exe"
  rm -rf "$app" && mkdir -p "$app/translations"
  "$target-strip" -o "$app/orlakt.exe" "$build/orlakt.exe"
  "$target-strip" -o "$app/orlakt-launcher.exe" "$build/packaging/windows/orlakt-launcher.exe"
  deploy "$app" "$app/orlakt.exe" >/dev/null
  install -m644 "$tree/packaging/windows/qt.conf" "$app/qt.conf"
  if [ -e /usr/share/qt6/translations/qtbase_ru.qm ]; then
    install -m644 /usr/share/qt6/translations/qtbase_ru.qm "$app/translations/"
  fi
  # The zip's files at its top: unpacked, they lie beside the register.
  rm -f "$zip.part"
  (cd "$app" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | zip -q -X -9 "$zip.part" -@)
  mv "$zip.part" "$zip"
  # The installer's list of files: put in place, and removed by the uninstaller one by one.
  files="$build/installer-files.nsh"
  {
    echo '!ifdef INSTALLING'
    (cd "$app" && find . -type d ! -name . | LC_ALL=C sort | sed 's|^\./||') | while read -r d; do
      printf '  SetOutPath "$INSTDIR\\%s"\n' "${d//\//\\}"
      (cd "$app/$d" && find . -maxdepth 1 -type f | LC_ALL=C sort | sed 's|^\./||') | while read -r f; do
        printf '  File "%s"\n' "$app/$d/$f"
      done
    done
    printf '  SetOutPath "$INSTDIR"\n'
    (cd "$app" && find . -maxdepth 1 -type f | LC_ALL=C sort | sed 's|^\./||') | while read -r f; do
      printf '  File "%s"\n' "$app/$f"
    done
    echo '!endif'
    echo '!ifdef REMOVING'
    (cd "$app" && find . -type f | LC_ALL=C sort | sed 's|^\./||') | while read -r f; do
      printf '  Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
    done
    (cd "$app" && find . -mindepth 1 -type d | LC_ALL=C sort -r | sed 's|^\./||') | while read -r d; do
      printf '  RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
    done
    echo '!endif'
  } >"$files"
  makensis -V2 -DVERSION="$v" -DFILES="$files" -DICON="$build/packaging/windows/orlakt.ico" \
    -DOUT="$setup.part" "$tree/packaging/windows/orlakt.nsi" >"$build/makensis.log" 2>&1 ||
    { cat "$build/makensis.log" >&2; die "makensis failed"; }
  mv "$setup.part" "$setup"
  say "$(du -h "$zip" | cut -f1) $zip"
  say "$(du -h "$setup" | cut -f1) $setup"
}

# Wine's path to a folder of this machine.
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

# Wine, prepared once per run: a prefix of the build's own, the private X server before Wine's first
# process (its session keeps the display it first sees), the Liberation fonts standing in for the
# Windows ones the printer driver would fail on, and the DLLs' folders on Wine's PATH.
wine=/usr/lib/wine/wine64
xvfb_pid=
start_wine() {
  # The figures are taken with a top-level X window per window, as a Windows desktop has them;
  # the tests run in one virtual desktop of Wine's (tools/windows/wine-desktop.reg), much faster.
  local desktop=${1:-desktop}
  export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ "$desktop" = desktop ] || WINEPREFIX="$build/wine-$desktop"
  export ORLAKT_WINE_PREFIX=$WINEPREFIX
  local runtime; runtime=$(dirname "$("$target-g++-posix" -print-file-name=libstdc++-6.dll)")
  export ORLAKT_WINE_PATH="$(winpath "$prefix/bin");$(winpath "$runtime");$(winpath "/usr/$target/lib")"
  local display_file; display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] || die "Xvfb did not start"
  export DISPLAY=":$(cat "$display_file")"
  rm -f "$display_file"
  if [ ! -e "$WINEPREFIX/.orlakt-ready" ]; then
    rm -rf "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wine" regedit /S "$(winpath "$here/windows/wine-fonts.reg")" >/dev/null 2>&1
    [ "$desktop" = desktop ] && "$wine" regedit /S "$(winpath "$here/windows/wine-desktop.reg")" >/dev/null 2>&1
    # Headless unless a test asks for the Windows platform (-platform windows): the variable set in
    # Linux's environment does not reach the programs, Windows' own does.
    "$wine" reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ /d offscreen /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.orlakt-ready"
  fi
  # The session's server and desktop for the whole run, started with no test's output held open
  # (ctest would wait for those to end before it counts a test done).
  /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
  "$wine" wineboot >/dev/null 2>&1 </dev/null
}
stop_wine() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}

run_tests() {
  start_wine
  trap stop_wine EXIT
  local status=0
  (cd "$build" && ctest -j"${ORLAKT_WINE_JOBS:-6}" --timeout 300 "$@") || status=$?
  stop_wine
  trap - EXIT
  return $status
}

# --- Commands ------------------------------------------------------------------------------------

cmd=${1:-build}
[ $# -gt 0 ] && shift
case $cmd in
  libs) build_libs ;;
  deploy)
    [ $# -ge 2 ] || die "usage: tools/windows.sh deploy DIR EXE..."
    prefix=$(build_libs)
    deploy "$@" ;;
  probe)
    prefix=$(build_libs)
    bash "$here/windows/probe/run.sh" "$prefix" ;;
  check)
    prefix=$(build_libs)
    cd "$here/.."
    tmp_log=$(mktemp)
    cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" >"$tmp_log" 2>&1 ||
      { cat "$tmp_log" >&2; die "the tree does not configure for Windows"; }
    rm -f "$tmp_log"
    python3 "$here/windows/syntax-check.py" build-windows "$@" ;;
  build)
    prefix=$(build_libs)
    build_tree
    package ;;
  test)
    prefix=$(build_libs)
    run_tests "$@" ;;
  available)
    # Whether this machine can have the Windows build: its packages and Debian's source packages.
    install_packages >/dev/null 2>&1 || true
    command -v "$target-g++-posix" >/dev/null && [ -x /usr/lib/wine/wine64 ] && command -v makensis >/dev/null ||
      die "the MinGW-w64 toolchain, Wine or NSIS cannot be installed from Debian's packages here"
    ensure_deb_src >/dev/null 2>&1 || true
    apt-get source --print-uris -qq --only-source qt6-base 2>/dev/null | grep -q '\.dsc' ||
      die "Debian's source packages (deb-src) cannot be had here"
    echo "the Windows build can be had here" ;;
  figures)
    prefix=$(build_libs)
    start_wine windows
    trap stop_wine EXIT
    bash "$here/windows/figures.sh" "$build" "${ORLAKT_LINUX_BUILD:-$tree/build}" "$@" ;;
  *) die "unknown command $cmd (libs, build, test, probe, check, deploy)" ;;
esac
