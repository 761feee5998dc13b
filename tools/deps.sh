#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need, when any is missing.
set -euo pipefail
packages=(build-essential cmake clang-format-14 qt6-base-dev qt6-translations-l10n libgl-dev fonts-liberation poppler-utils libbenchmark-dev
          cups cups-client cups-bsd printer-driver-cups-pdf
          dpkg-dev lintian desktop-file-utils appstream xvfb xdotool x11-utils librsvg2-bin
          clang libclang-rt-14-dev clang-tidy-14)
# The register on a PostgreSQL server: the server the tests start, Qt's driver, libpq's headers, and
# the certificates of the TLS tests.
packages+=(postgresql libqt6sql6-psql libpq-dev openssl)
# The Excel export, its reader in the tests, and the report's chart.
packages+=(zlib1g-dev python3-openpyxl qt6-charts-dev libqt6opengl6-dev)
# The register's database beside "base.dat" (the history journal).
packages+=(libsqlite3-dev)
# The barcodes of the printed pages (zint), and the reader the tests decode them with (zbarimg).
packages+=(libzint-dev zbar-tools)
# The start-up benchmark's probe watches and presses a program's window (X's DAMAGE and XTEST).
packages+=(libxdamage-dev libxtst-dev)
# The busy cursor's test reads the pointer's image from its own X server (XFIXES).
packages+=(libx11-dev libxfixes-dev)
# Results of calls that can fail (tl::expected, header only).
packages+=(libexpected-dev)
# The users' locale, which the tests of numbers run under too; the workbook read back by
# LibreOffice; the installed-program check's own session bus (dbus-run-session).
packages+=(locales libreoffice-calc-nogui dbus-daemon)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# ru_RU.UTF-8, kept in /etc/locale.gen so that the locales package's next upgrade makes it again.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo 'ru_RU.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  "${as_root[@]}" locale-gen >/dev/null
fi
