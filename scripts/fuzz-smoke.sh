#!/usr/bin/env bash
# A short run of every fuzz target (default 5 s each); any crash, leak or
# hang fails, and the failing run's whole output is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Every target is built first, with all cores: a cold build of the sanitized
# engine takes minutes, which the per-run limit below must not count.
echo "building the fuzz targets"
cmake --preset fuzz >/dev/null
if ! CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" cmake --build --preset fuzz >"$log" 2>&1; then
  cat "$log"
  echo "building the fuzz targets failed" >&2
  exit 1
fi

for src in tests/fuzz/*_fuzz.cpp; do
  target=$(basename "$src" _fuzz.cpp)
  # libFuzzer stops itself after max_total_time; the outer limit catches a hang it cannot.
  status=0
  timeout --kill-after=10 $((seconds + 300)) sh scripts/fuzz.sh "$target" "$seconds" >"$log" 2>&1 || status=$?
  if ((status == 0)); then
    echo "fuzz $target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs, no fault"
  else
    cat "$log"
    ((status == 124 || status == 137)) && echo "fuzz $target: stopped after $((seconds + 300)) s" >&2
    echo "fuzz $target failed (exit $status)" >&2
    exit 1
  fi
done
