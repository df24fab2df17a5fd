#!/usr/bin/env bash
# Builds zlib, libpng and FreeType for WebAssembly from Debian's source packages, for the
# `wasm` preset: scripts/wasm-deps.sh <prefix>. The sources come through a
# private apt configuration kept beside the prefix (the machine's own apt lists
# and sources stay untouched); each library is built once and kept, so a second
# run does nothing. Compiled with -pthread, as everything that links into the
# threaded module must be.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: wasm-deps.sh <prefix>}")
work=$prefix/work
if [ -f "$prefix/lib/libz.a" ] && [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/lib/libfreetype.a" ]; then
  exit 0
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# Debian's own source archive for the release this machine runs (its main
# suite: the security archive serves no sources to this network).
. /etc/os-release
cat > "$work/apt/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian ${VERSION_CODENAME} main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
          -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
          -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update
cd "$work/src"
rm -rf zlib-* libpng1.6-* freetype-*
apt-get "${apt_opts[@]}" -qq source zlib libpng1.6 freetype >/dev/null
zlib_src=$(find "$work/src" -maxdepth 1 -type d -name 'zlib-*' | head -n1)
png_src=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
ft_src=$(find "$work/src" -maxdepth 1 -type d -name 'freetype-*' | head -n1)

flags="-O2 -pthread"
# zlib: its CMake file wants a Windows resource script that Debian's source
# leaves out; only the static library is built (Make, since Ninja refuses the
# two rules for libz.a once the shared library falls back to a static one).
mkdir -p "$zlib_src/win32" && : > "$zlib_src/win32/zlib1.rc"
emcmake cmake -S "$zlib_src" -B "$work/zlib" -G "Unix Makefiles" -Wno-dev -Wno-deprecated -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/zlib" --target zlibstatic -j 3 >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/zlib/libz.a" "$prefix/lib/libz.a"
cp "$work/zlib/zconf.h" "$zlib_src/zlib.h" "$prefix/include/"

emcmake cmake -S "$png_src" -B "$work/png" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
cmake --build "$work/png" --target png_static -j 3 >/dev/null
cp "$work/png/libpng16.a" "$prefix/lib/libpng16.a"
cp "$png_src/png.h" "$png_src/pngconf.h" "$work/png/pnglibconf.h" "$prefix/include/"

# FreeType for the text images: zlib and libpng from above, none of its other
# optional libraries.
emcmake cmake -S "$ft_src" -B "$work/freetype" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" >/dev/null
cmake --build "$work/freetype" -j 3 >/dev/null
cmake --install "$work/freetype" >/dev/null
echo "zlib, libpng and FreeType for WebAssembly in $prefix"
