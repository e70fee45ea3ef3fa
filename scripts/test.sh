#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all; then replays the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Every C++ source as clang-format writes it.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
build=${KORVA_TEST_BUILD_DIR:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVA_SANITIZE=ON \
  -DKORVA_BUILD_BENCH=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
bash scripts/fuzz.sh replay

# The Debian package, from a Release build without sanitizers, tests or
# benchmarks, checked by its file list and control fields.
package_build=${KORVA_PACKAGE_BUILD_DIR:-build-package}
cmake -S . -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_SANITIZE=OFF \
  -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$package_build" -j"$(nproc)"
rm -f "$package_build"/korvalink_*.deb
(cd "$package_build" && cpack -G DEB)
bash scripts/check-package.sh "$package_build"/korvalink_*.deb
