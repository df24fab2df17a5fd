#!/usr/bin/env bash
# fuzz/campaign.sh BUILD DIR JOBS SECONDS [RUNS] [TARGET...]: a long fuzzing
# campaign. Runs each fuzz target of BUILD (a fuzz build) over DIR/corpus/<target>
# (seeded by fuzz/seed.sh when missing), JOBS targets at a time, each until it
# has made RUNS executions (default 10 million) or SECONDS have passed.
# Findings go to DIR/findings/<target>/, each run's log to
# DIR/logs/<target>.<n>.log; a run's summary line is appended to DIR/summary.
# Running it again continues from the grown corpora.
set -euo pipefail
build=$(cd "$1" && pwd)
dir=$2
jobs=$3
seconds=$4
runs=${5:-10000000}
shift $(($# < 5 ? $# : 5))
src=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^kwm_fuzz(\([a-z_]*\) .*/\1/p' "$src/fuzz/CMakeLists.txt")
fi
mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"
# The leak check passes over other libraries' process-wide state (lsan.supp).
export LSAN_OPTIONS="suppressions=$src/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
[ -d "$dir/corpus/${targets[0]}" ] || "$src/fuzz/seed.sh" "$build" "$dir/corpus"

one() {
  local t=$1 n=1
  while [ -e "$dir/logs/$t.$n.log" ]; do n=$((n + 1)); done
  local log=$dir/logs/$t.$n.log
  mkdir -p "$dir/findings/$t"
  local start=$SECONDS status=0
  "$build/bin/$t" -runs="$runs" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-30}" -rss_limit_mb=2560 \
    -artifact_prefix="$dir/findings/$t/" -print_final_stats=1 "$dir/corpus/$t" >"$log" 2>&1 || status=$?
  local done_line execs cov ft
  done_line=$(grep -E '^#[0-9]+' "$log" | tail -1)
  execs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  cov=$(echo "$done_line" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  ft=$(echo "$done_line" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  printf '%s run %d: %s executions in %d s, cov %s, ft %s, corpus %s files, exit %d, findings %d\n' \
    "$t" "$n" "$execs" $((SECONDS - start)) "$cov" "$ft" "$(ls "$dir/corpus/$t" | wc -l)" "$status" \
    "$(ls "$dir/findings/$t" | wc -l)" >>"$dir/summary"
}
export -f one
export build dir seconds runs FUZZ_TIMEOUT
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'one {}'
cat "$dir/summary"
