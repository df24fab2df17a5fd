#!/usr/bin/env bash
# fuzz/smoke.sh BUILD [RUNS] [JOBS]: the fuzz targets' regression smoke. Seeds
# a fresh corpus (fuzz/seed.sh) and runs every target of BUILD (a fuzz build)
# over its corpus for a fixed number of executions, RUNS (default 300) past
# its seeds, with a fixed random seed, JOBS targets at a time (default 2).
# A target that finds anything fails the smoke, with its log shown. Nothing
# here depends on time: only a hang of 30 s on one input ends a target early.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-300}
jobs=${3:-2}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/fuzz/seed.sh" "$build" "$work/corpus" >/dev/null
mkdir -p "$work/logs" "$work/findings"
# The leak check passes over other libraries' process-wide state (lsan.supp).
export LSAN_OPTIONS="suppressions=$src/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

one() {
  local t=$1
  local seeds
  seeds=$(ls "$work/corpus/$t" | wc -l)
  mkdir -p "$work/findings/$t"
  if "$build/bin/$t" -runs=$((seeds + runs)) -seed=1 -timeout=30 -rss_limit_mb=2560 \
      -artifact_prefix="$work/findings/$t/" "$work/corpus/$t" >"$work/logs/$t.log" 2>&1; then
    echo "$t: $((seeds + runs)) runs, $(grep -oE 'cov: [0-9]+' "$work/logs/$t.log" | tail -1)"
  else
    echo "$t: FAILED"
    tail -n 40 "$work/logs/$t.log"
    return 1
  fi
}
export -f one
export build runs work
sed -n 's/^kwm_fuzz(\([a-z_]*\) .*/\1/p' "$src/fuzz/CMakeLists.txt" | xargs -P "$jobs" -I{} bash -c 'one {}'
