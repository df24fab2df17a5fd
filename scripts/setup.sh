#!/usr/bin/env bash
# Installs the Debian packages the build needs, but only those that are missing;
# with --wasm also those of the WebAssembly build.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  zlib1g-dev libpng-dev
  libfreetype-dev libfontconfig-dev fonts-liberation
  libsdl2-dev libcurl4-openssl-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libassimp-dev nlohmann-json3-dev libcli11-dev libstb-dev
  libosd-dev assimp-testmodels
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs ffmpeg
  libosmesa6-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  xvfb xauth xdotool
  default-jdk-headless
  clang libclang-rt-dev clang-format
)

# The WebAssembly build and its browser tests (`scripts/setup.sh --wasm`):
# Debian's emscripten, the acorn parser its optimiser loads through node, the
# source unpacker for zlib's and libpng's source packages, and Chromium.
if [ "${1:-}" = "--wasm" ]; then
  packages+=(emscripten node-acorn dpkg-dev chromium)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi
