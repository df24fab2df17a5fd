#!/usr/bin/env bash
# Builds and runs every test: the normal build, the address/undefined sanitizer
# build, the thread-heavy suites under the thread sanitizer, and a short run of
# every fuzz target over its seeds; the release build is compiled without its
# tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Formatting first: it takes a second and needs no build.
scripts/check-format.sh

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Each stage says how long its build and its tests took, so that the time CI
# spends can be read off its log.
stage_start=$SECONDS
took() { echo "=== $1 took $((SECONDS - stage_start)) s ==="; stage_start=$SECONDS; }
run() {
  local preset=$1
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  took "$preset build"
  ctest --preset "$preset" -j "$jobs"
  took "$preset tests"
}

run default
# Release: configured and compiled only (no tests are built); -O3 brings
# warnings the other builds do not see.
echo "=== release ==="
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
took "release build"
run asan
run tsan

# The fuzz targets' regression smoke: a fixed number of runs of each over its
# seeds (fuzz/README.md).
echo "=== fuzz ==="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_all
took "fuzz build"
fuzz/smoke.sh build/fuzz 300 "$jobs"
took "fuzz smoke"
