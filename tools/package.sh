#!/usr/bin/env bash
# Builds the Debian package of Orlakt (CPack) into build/ and prints its path.
# Install it with: sudo apt install ./build/orlakt_VERSION_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
cd build
rm -f orlakt_*.deb
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
ls "$PWD"/orlakt_*.deb
