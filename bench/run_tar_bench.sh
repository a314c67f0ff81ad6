#!/usr/bin/env bash
# Times the engine's in-place extraction of a plain tar against `tar -xf` of
# the same archive, on one disk, in one run. Usage:
#   bench/run_tar_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) must be on the disk to measure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench_bin=$(realpath "${1:-$root/build}")/bin/bench_inplace_tar
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_inplace_tar target)" >&2; exit 2; }

work=$(mktemp -d "${2:-/tmp}/vantrel-tar-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Data set: about 20000 small text files in 20 folders, 200 medium random files
# (256 KiB to 2 MiB), 4 large random files of 200 MiB: about 1.1 GiB.
data=$work/data
mkdir -p "$data/small" "$data/medium" "$data/large"
for d in $(seq -w 0 19); do
    mkdir "$data/small/d$d"
    head -c $((1000 * 1536)) /dev/urandom | base64 -w 76 | split -b 2048 -a 4 -d - "$data/small/d$d/t"
done
for i in $(seq -w 0 199); do
    head -c $(( (256 + (10#$i * 9) % 1792) * 1024 )) /dev/urandom >"$data/medium/m$i.bin"
done
for i in 0 1 2 3; do
    head -c $((200 * 1024 * 1024)) /dev/urandom >"$data/large/l$i.bin"
done
echo "data set: $(du -sh --apparent-size "$data" | cut -f1), $(find "$data" -type f | wc -l) files"

archive=$work/a.tar
(cd "$data" && tar cf "$archive" --format=gnu small medium large)
echo "archive: $(du -h --apparent-size "$archive" | cut -f1)"

now() { date +%s.%N; }
best_tar=""
best_vantrel=""
better() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

for round in 1 2; do
    rm -rf "$work/out1" "$work/out2" "$work/copy1.tar" "$work/copy2.tar"
    cp "$archive" "$work/copy1.tar"
    cp "$archive" "$work/copy2.tar"
    mkdir "$work/out1"

    t0=$(now)
    tar -xf "$work/copy1.tar" -C "$work/out1"
    t1=$(now)
    tar_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')

    t0=$(now)
    "$bench_bin" "$work/copy2.tar" "$work/out2" >/dev/null
    t1=$(now)
    vantrel_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')

    echo "round $round: tar ${tar_s}s, vantrel ${vantrel_s}s"
    best_tar=$(better "$tar_s" "$best_tar")
    best_vantrel=$(better "$vantrel_s" "$best_vantrel")

    diff -r "$work/out1" "$work/out2" >/dev/null || { echo "round $round: trees differ" >&2; exit 1; }
done

echo "best: tar ${best_tar}s, vantrel ${best_vantrel}s"
awk -v v="$best_vantrel" -v t="$best_tar" 'BEGIN { printf "ratio vantrel/tar: %.2f\n", v / t }'
