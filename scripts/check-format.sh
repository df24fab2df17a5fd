#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes of it
# (the style is .clang-format at the top of the tree). With --fix, formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.cc')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 16 "$fmt" -i
  exit 0
fi
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 16 sh -c '
  for f; do "$0" --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$fmt" | sort)
if [ -n "$bad" ]; then
  echo "These files are not formatted (scripts/check-format.sh --fix formats them):"
  echo "$bad"
  exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format says"
