#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orlakt with its data files in ./data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
mkdir -p data
cd data && exec ../build/orlakt
