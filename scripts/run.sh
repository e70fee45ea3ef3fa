#!/usr/bin/env bash
# Installs what is missing, builds Korvalink (the window program and
# korvalink-get) and starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_TESTS=OFF \
  -DKORVA_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target korvalink korvalink-get
exec ./build/app/korvalink "$@"
