#!/usr/bin/env bash
# The WebAssembly job: builds the wasm preset (the platform tests and the
# module with its web host), runs the platform tests under node and the web
# tests in headless Chromium. Needs the native tools and examples of the
# default preset (built here if missing). BUILD_DIR overrides build/.
#
# A job of its own, beside scripts/test.sh (not run by .ci/run): on two cores
# (taskset -c 0,1) the wasm tree builds from nothing in about 4 minutes (zlib,
# libpng and FreeType from source included, emscripten's system libraries
# already in its cache) and its tests take about 40 s, on top of installing
# emscripten and Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --wasm
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
build=${BUILD_DIR:-build}

echo "=== native tools for the wasm build ==="
cmake --preset default -B "$build/default" >/dev/null
cmake --build "$build/default" -j "$jobs" --target kwm-pack kwm-make-cursors kwm-make-glue kwm-render kwm22 examples

echo "=== wasm ==="
cmake --preset wasm -B "$build/wasm" -DKWM_NATIVE_TOOLS="$PWD/$build/default/bin" >/dev/null
cmake --build "$build/wasm" -j "$jobs"
ctest --test-dir "$build/wasm" -j "$jobs" --output-on-failure --no-tests=error
