#!/usr/bin/env bash
# Times the engine's SFV verification of a multi-GB volume set against a
# cksum-style CRC-32 pass over the same files with zlib, best of five warm
# rounds each (the first zlib pass, which also writes the list, reads from disk).
# The engine reads ahead on helper threads, so it can beat the one-thread reads.
# Usage: bench/run_sfv_bench.sh [BUILD_DIR] [TEMP_PARENT] [GIB_PER_VOLUME] [VOLUMES]
# TEMP_PARENT (default /tmp), on the disk to measure, holds a folder of the
# script's own that it removes at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
bench_bin=$(realpath "${1:-$root/build}")/bin/bench_sfv_verify
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_sfv_verify target)" >&2; exit 2; }
gib=${3:-1}
volumes=${4:-4}

data=$(mktemp -d "${2:-/tmp}/vantrel-sfv-bench.XXXXXX")
trap 'rm -rf "$data"' EXIT
for i in $(seq -f '%03g' 1 "$volumes"); do
    head -c $((gib * 1024 * 1024 * 1024)) /dev/urandom >"$data/set.7z.$i"
done
echo "data set: $(du -sh --apparent-size "$data" | cut -f1) in $volumes volumes"

"$bench_bin" zlib "$data/set.7z.001" | grep -v '^seconds' >"$data/set.7z.sfv"

# The seconds one way of reading the set takes.
timed() { "$bench_bin" "$1" "$data/set.7z.001" | awk '/^seconds/ { print $2 }'; }
best_zlib=""
best_vantrel=""
best_read=""
for round in 1 2 3 4 5; do
    z=$(timed zlib)
    v=$(timed vantrel)
    r=$(timed read)
    echo "round $round: zlib crc32 ${z}s, vantrel verify_sfv ${v}s, reads alone ${r}s"
    best_read=$(better "$r" "$best_read")
    best_zlib=$(better "$z" "$best_zlib")
    best_vantrel=$(better "$v" "$best_vantrel")
done
bytes=$((gib * volumes * 1024 * 1024 * 1024))
awk -v z="$best_zlib" -v v="$best_vantrel" -v r="$best_read" -v n="$bytes" 'BEGIN {
    printf "best: zlib %.3fs (%.2f GB/s), vantrel %.3fs (%.2f GB/s), ratio %.2fx; reads alone %.3fs (%.2f GB/s)\n",
        z, n / z / 1e9, v, n / v / 1e9, z / v, r, n / r / 1e9
}'
