#!/usr/bin/env bash
# Installs what is missing, builds Korvalink (the window program and
# korvalink-get) and starts the window program on the desktop. Without a
# display it says how to start it under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_TESTS=OFF \
  -DKORVA_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target korvalink korvalink-get
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built build/app/korvalink, but there is no display to show it on."
  echo "Start it under a virtual display with:  xvfb-run -a build/app/korvalink"
  exit 0
fi
exec ./build/app/korvalink "$@"
