#!/usr/bin/env bash
# Times the engine's in-place extraction of a plain tar against `tar -xf` and
# `tar -xf && sync` of the same archive, on one disk, in one run. The in-place
# run ends with everything on disk, so `tar -xf && sync` is the like-for-like
# figure; both ratios are printed. Usage:
#   bench/run_tar_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) must be on the disk to
# measure. ROUNDS (default 3) sets how many rounds run; the best of each is kept.
# BASELINE, another build folder (say, of main), adds
# its in-place run to every round, for a before/after figure under the same load.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
bench_bin=$(realpath "${1:-$root/build}")/bin/bench_inplace_tar
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_inplace_tar target)" >&2; exit 2; }
rounds=${ROUNDS:-3}
baseline=$(baseline_program bench_inplace_tar)

work=$(mktemp -d "${2:-/tmp}/vantrel-tar-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Data set: about 20000 small text files in 20 folders, 200 medium random files
# (256 KiB to 2 MiB), 4 large random files of 200 MiB: about 1.1 GiB.
data=$work/data
make_small_and_medium "$data"
mkdir -p "$data/large"
for i in 0 1 2 3; do
    head -c $((200 * 1024 * 1024)) /dev/urandom >"$data/large/l$i.bin"
done
echo "data set: $(du -sh --apparent-size "$data" | cut -f1), $(find "$data" -type f | wc -l) files"

archive=$work/a.tar
(cd "$data" && tar cf "$archive" --format=gnu small medium large)
rm -rf "$data"
echo "archive: $(du -h --apparent-size "$archive" | cut -f1)"

since() { seconds "$1" "$(now)"; }
ratio() { awk -v v="$1" -v t="$2" 'BEGIN { printf "%.2f", v / t }'; }

# Each timing starts with a fresh copy of the archive and nothing dirty in the page cache.
fresh_copy() {
    rm -rf "$work/out" "$work/copy.tar"
    cp "$archive" "$work/copy.tar"
    sync
}

best_tar="" best_tar_sync="" best_vantrel="" best_baseline=""
for round in $(seq "$rounds"); do
    fresh_copy
    mkdir "$work/out"
    t0=$(now)
    tar -xf "$work/copy.tar" -C "$work/out"
    tar_s=$(since "$t0")

    fresh_copy
    mkdir "$work/out"
    t0=$(now)
    tar -xf "$work/copy.tar" -C "$work/out" && sync
    tar_sync_s=$(since "$t0")
    rm -rf "$work/reference"
    mv "$work/out" "$work/reference"

    fresh_copy
    t0=$(now)
    "$bench_bin" "$work/copy.tar" "$work/out" >/dev/null
    vantrel_s=$(since "$t0")
    diff -r "$work/reference" "$work/out" >/dev/null || { echo "round $round: trees differ" >&2; exit 1; }
    [[ ! -e $work/copy.tar ]] || { echo "round $round: the archive is still there" >&2; exit 1; }

    baseline_note=""
    if [[ -n $baseline ]]; then
        fresh_copy
        t0=$(now)
        "$baseline" "$work/copy.tar" "$work/out" >/dev/null
        baseline_s=$(since "$t0")
        diff -r "$work/reference" "$work/out" >/dev/null || { echo "round $round: baseline trees differ" >&2; exit 1; }
        best_baseline=$(better "$baseline_s" "$best_baseline")
        baseline_note=", baseline in place ${baseline_s}s"
    fi

    echo "round $round: tar -xf ${tar_s}s, tar -xf && sync ${tar_sync_s}s, in place ${vantrel_s}s$baseline_note"
    best_tar=$(better "$tar_s" "$best_tar")
    best_tar_sync=$(better "$tar_sync_s" "$best_tar_sync")
    best_vantrel=$(better "$vantrel_s" "$best_vantrel")
done

echo "best of $rounds: tar -xf ${best_tar}s, tar -xf && sync ${best_tar_sync}s, in place ${best_vantrel}s"
echo "ratio in place / tar -xf: $(ratio "$best_vantrel" "$best_tar")"
echo "ratio in place / (tar -xf && sync): $(ratio "$best_vantrel" "$best_tar_sync")"
if [[ -n $baseline ]]; then
    echo "baseline: best in place ${best_baseline}s, ratio / tar -xf: $(ratio "$best_baseline" "$best_tar"), / (tar -xf && sync): $(ratio "$best_baseline" "$best_tar_sync")"
fi
