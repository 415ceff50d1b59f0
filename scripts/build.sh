#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info); extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIDLARK_WERROR=ON "$@"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
