#!/usr/bin/env bash
# Builds the project (installing the missing Debian packages first) and plays
# the showcase world examples/showcase/showcase.json, which the build packs
# with kwm-pack together with its pictures and clipart: kwm-render (the module
# hosted by the browser stand-in) renders it to build/showcase.png, and the
# imported engine model to build/engine.png.
#
#   scripts/run-example.sh [--view] [KWM-RENDER OPTIONS]
#
# --view then opens the showcase in the desktop viewer kwm-view, when there is
# a display ($DISPLAY). The other arguments go to kwm-render for the showcase
# (e.g. --time 5, --size 1024x768, --antialias, --stats); the picture is taken
# at world time 2 s unless --time says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

view=0
time_given=0
render_args=()
for arg in "$@"; do
  case "$arg" in
    --view) view=1 ;;
    --time | --time=*) time_given=1; render_args+=("$arg") ;;
    *) render_args+=("$arg") ;;
  esac
done
if [ "$time_given" = 0 ]; then render_args=(--time 2 "${render_args[@]}"); fi

scripts/setup.sh
cmake --preset default >/dev/null
# Only what the example needs: the module, the tools and the example worlds
# (the tests, benchmarks and fuzz seed programs are scripts/test.sh's).
cmake --build --preset default -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target kwm22 kwm-render kwm-view kwm-pack examples

bin=build/default/bin
examples=build/default/examples
"$bin/kwm-render" "$examples/showcase.kwm" -o build/showcase.png "${render_args[@]}"
echo "The showcase is in $(pwd)/build/showcase.png"
if [ -f "$examples/model/engine.kwm" ]; then
  "$bin/kwm-render" "$examples/model/engine.kwm" -o build/engine.png
  echo "The imported engine model is in $(pwd)/build/engine.png"
else
  echo "The engine model was not imported: assimp-testmodels is missing" >&2
fi

if [ "$view" = 1 ]; then
  if [ -n "${DISPLAY:-}" ]; then
    echo "Opening the showcase in kwm-view (Esc or Q closes it)"
    "$bin/kwm-view" "$examples/showcase.kwm"
  else
    echo "--view: there is no display (DISPLAY is not set), so the showcase is not opened" >&2
  fi
fi
