#!/usr/bin/env bash
# Builds the project and plays the built-in example through the browser stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/default/bin/kwm-render --trace "$@"
