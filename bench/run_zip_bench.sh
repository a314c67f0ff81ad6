#!/usr/bin/env bash
# Times the engine's in-place extraction of a ZIP of mixed files against
# `unzip` and `7z x` of the same archive, on one disk, in one run. Usage:
#   bench/run_zip_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) must be on the disk to measure.
# ROUNDS (default 2) sets how many rounds run; the best of each is kept.
# BASELINE, another build folder (say, of main), adds
# its in-place run to every round, for a before/after figure under the same load.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
bench_bin=$(realpath "${1:-$root/build}")/bin/bench_inplace_tar  # plans any archive kind
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_inplace_tar target)" >&2; exit 2; }
rounds=${ROUNDS:-2}
baseline=$(baseline_program bench_inplace_tar)

work=$(mktemp -d "${2:-/tmp}/vantrel-zip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Data set, about 1.2 GiB: 20000 small text files in 20 folders, 200 medium
# random files (256 KiB to 2 MiB), 2 large random files and 2 large text
# files of 200 MiB. Text deflates; random data is stored by zip.
data=$work/data
make_small_and_medium "$data"
make_large "$data" 200
echo "data set: $(du -sh --apparent-size "$data" | cut -f1), $(find "$data" -type f | wc -l) files"

archive=$work/a.zip
(cd "$data" && zip -q -r -6 "$archive" small medium large)
echo "archive: $(du -h --apparent-size "$archive" | cut -f1)"

best_unzip=""
best_7z=""
best_vantrel=""
best_baseline=""

for round in $(seq "$rounds"); do
    rm -rf "$work"/out* "$work"/copy*.zip
    for k in 1 2 3 4; do cp "$archive" "$work/copy$k.zip"; done

    # Each timing starts with nothing dirty in the page cache: the in-place
    # run flushes its file system, which would otherwise also write back
    # what the run before it left.
    sync; t0=$(now); unzip -q "$work/copy1.zip" -d "$work/out1"; t1=$(now)
    unzip_s=$(seconds "$t0" "$t1")
    sync; t0=$(now); 7z x -y -bd "-o$work/out2" "$work/copy2.zip" >/dev/null; t1=$(now)
    sevenz_s=$(seconds "$t0" "$t1")
    sync; t0=$(now); "$bench_bin" "$work/copy3.zip" "$work/out3" >/dev/null; t1=$(now)
    vantrel_s=$(seconds "$t0" "$t1")

    baseline_note=""
    if [[ -n $baseline ]]; then
        sync; t0=$(now); "$baseline" "$work/copy4.zip" "$work/out4" >/dev/null; t1=$(now)
        baseline_s=$(seconds "$t0" "$t1")
        diff -r "$work/out1" "$work/out4" >/dev/null || { echo "round $round: baseline trees differ" >&2; exit 1; }
        best_baseline=$(better "$baseline_s" "$best_baseline")
        baseline_note=", baseline ${baseline_s}s"
    fi

    echo "round $round: unzip ${unzip_s}s, 7z x ${sevenz_s}s, vantrel ${vantrel_s}s$baseline_note"
    best_unzip=$(better "$unzip_s" "$best_unzip")
    best_7z=$(better "$sevenz_s" "$best_7z")
    best_vantrel=$(better "$vantrel_s" "$best_vantrel")

    diff -r "$work/out1" "$work/out3" >/dev/null || { echo "round $round: trees differ from unzip's" >&2; exit 1; }
    diff -r "$work/out2" "$work/out3" >/dev/null || { echo "round $round: trees differ from 7z's" >&2; exit 1; }
done

echo "best: unzip ${best_unzip}s, 7z x ${best_7z}s, vantrel ${best_vantrel}s"
awk -v v="$best_vantrel" -v u="$best_unzip" -v s="$best_7z" \
    'BEGIN { printf "ratio vantrel/unzip: %.2f, vantrel/7z: %.2f\n", v / u, v / s }'
if [[ -n $baseline ]]; then
    awk -v v="$best_baseline" -v u="$best_unzip" -v s="$best_7z" \
        'BEGIN { printf "baseline: best %.3fs, ratio / unzip: %.2f, / 7z: %.2f\n", v, v / u, v / s }'
fi
