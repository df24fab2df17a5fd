#!/usr/bin/env bash
# Builds the project, packs the example world examples/hello.json with kwm-pack
# and renders it with kwm-render (the module hosted by the browser stand-in) to
# build/hello.png. Extra arguments go to kwm-render (e.g. --time 1, --stats).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
build/default/bin/kwm-pack examples/hello.json -o build/hello.kwm
build/default/bin/kwm-render build/hello.kwm -o build/hello.png --time 2 "$@"
echo "The picture is in $(pwd)/build/hello.png"
