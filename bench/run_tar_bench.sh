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

tar_extract() { tar -xf "$1" -C "$2"; }

# shellcheck source=bench/in_place_rounds.sh
source "$root/bench/in_place_rounds.sh"
compare_rounds "$bench_bin" "$work" "$archive" "tar" tar_extract
