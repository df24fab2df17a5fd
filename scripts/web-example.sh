#!/usr/bin/env bash
# Builds the module for the web and serves the example page with the
# showcase: scripts/web-example.sh [--port N] [--rate BYTES_PER_SECOND].
# Open the address it prints in a current browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --wasm
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target kwm-pack kwm-make-cursors kwm-make-glue examples
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs" --target kwm_web
exec python3 examples/web/serve.py "$@"
