#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need, when any is missing.
set -euo pipefail
packages=(build-essential cmake clang-format-14 qt6-base-dev qt6-translations-l10n libgl-dev fonts-liberation poppler-utils libbenchmark-dev
          cups cups-client cups-bsd printer-driver-cups-pdf
          dpkg-dev lintian desktop-file-utils appstream xvfb xdotool x11-utils librsvg2-bin
          clang libclang-rt-14-dev clang-tidy-14)
# The register on a PostgreSQL server: the server the tests start, Qt's driver, libpq's headers.
packages+=(postgresql libqt6sql6-psql libpq-dev)
# The Excel export, its reader in the tests, and the report's chart.
packages+=(libxlsxwriter-dev python3-openpyxl qt6-charts-dev libqt6opengl6-dev)
# The start-up benchmark's probe watches and presses a program's window (X's DAMAGE and XTEST).
packages+=(libxdamage-dev libxtst-dev)
# Results of calls that can fail (tl::expected, header only).
packages+=(libexpected-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
