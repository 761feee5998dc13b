#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/format-check.sh
bash tools/layout-check.sh
bash tools/build.sh
bash tools/print-queue.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
