#!/usr/bin/env bash
# Times the engine's in-place extraction of a multi-block 7z against `7z x`
# of the same archive, on one disk, in one run. Usage:
#   bench/run_7z_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) must be on the disk to measure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# The in-place driver of the tar bench opens any archive the classifier knows.
bench_bin=$(realpath "${1:-$root/build}")/bin/bench_inplace_tar
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_inplace_tar target)" >&2; exit 2; }

work=$(mktemp -d "${2:-/tmp}/vantrel-7z-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Data set: 8 text files of 96 MiB (base64 of random bytes, which LZMA2
# packs to about 3/4), 200 random files of 1 MiB and 2000 small text files:
# about 1 GiB, in LZMA2 blocks of 64 MiB.
data=$work/data
mkdir -p "$data/text" "$data/random" "$data/small"
for i in $(seq 0 7); do head -c $((72 * 1024 * 1024)) /dev/urandom | base64 -w 76 >"$data/text/t$i.txt"; done
for i in $(seq -w 0 199); do head -c $((1024 * 1024)) /dev/urandom >"$data/random/r$i.bin"; done
head -c $((3000 * 1536)) /dev/urandom | base64 -w 76 | split -b 2048 -a 4 -d - "$data/small/s"
echo "data set: $(du -sh --apparent-size "$data" | cut -f1), $(find "$data" -type f | wc -l) files"

archive=$work/a.7z
(cd "$data" && 7z a -bd -m0=LZMA2 -mx=1 -ms=64m -mmt=on "$archive" text random small >/dev/null)
echo "archive: $(du -h --apparent-size "$archive" | cut -f1), $(7z l -slt "$archive" | sed -n 's/^Blocks = //p') blocks"

sevenz_extract() { 7z x -bd -y "$1" -o"$2" >/dev/null; }

# shellcheck source=bench/in_place_rounds.sh
source "$root/bench/in_place_rounds.sh"
compare_rounds "$bench_bin" "$work" "$archive" "7z" sevenz_extract
