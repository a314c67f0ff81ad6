#!/usr/bin/env bash
# A short run of every fuzz target (default 5 s each); any crash, leak or
# hang fails, and the failing run's whole output is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for src in tests/fuzz/*_fuzz.cpp; do
  target=$(basename "$src" _fuzz.cpp)
  # libFuzzer stops itself after max_total_time; the outer limit catches a hang it cannot.
  if timeout --kill-after=10 $((seconds + 300)) sh scripts/fuzz.sh "$target" "$seconds" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs, no fault"
  else
    cat "$log"
    echo "fuzz $target failed" >&2
    exit 1
  fi
done
