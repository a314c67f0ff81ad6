#!/usr/bin/env bash
# The in-place extraction of a 7z whose one block an encoder cut at every MiB
# (`-m0=LZMA2:d=1m:c=1m`: 2,000 files of 600 kB, nearly every piece's end
# inside a file), under a low limit of open files, against the same files as
# 7-Zip usually packs them (`-mx5 -mmt=on`). Usage:
#   bench/run_7z_pieces_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR (default build) holds bin/vantrel; TEMP_PARENT (default /tmp) must
# be on the disk to measure. BASELINE, another build folder (say, of main),
# extracts each archive in interleaved pairs with ours, for a before/after
# ratio under the same load; PAIRS (default 5) pairs per archive; FILES
# (default 2000) files; NOFILE (default 256) the limit of open files, under
# which the baseline runs too, and with BASELINE_NOFILE (default 4096) again
# where it fails under NOFILE.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
vantrel_and_baseline "${1:-}"
pairs=${PAIRS:-5}
files=${FILES:-2000}
nofile=${NOFILE:-256}
baseline_nofile=${BASELINE_NOFILE:-4096}

work=$(mktemp -d "${2:-/tmp}/vantrel-7z-pieces.XXXXXX")
trap 'rm -rf "$work"' EXIT
use_private_home "$work"

# Text (base64 of random bytes, which LZMA2 packs to about 3/4), so that
# the pieces' decoding, not only the writing, is measured.
data=$work/data
mkdir -p "$data/d"
{ head -c $((files * 450000)) /dev/urandom | base64 -w 76 || true; } | head -c $((files * 600000)) |
    split -b 600000 -a 4 -d - "$data/d/f"
echo "data set: $(find "$data" -type f | wc -l) files, $(du -sh --apparent-size "$data" | cut -f1)"
(cd "$data" && 7z a -bd -m0=LZMA2:d=1m:c=1m -mx=5 -mmt=on "$work/cut.7z" d >/dev/null)
(cd "$data" && 7z a -bd -mx5 -mmt=on "$work/usual.7z" d >/dev/null)
rm -rf "$data"
for a in cut usual; do
    echo "$a.7z: $(du -h --apparent-size "$work/$a.7z" | cut -f1), $(7z l -slt "$work/$a.7z" | sed -n 's/^Blocks = //p') blocks"
done

# extract BIN LIMIT ARCHIVE: "WALL CPU" seconds of one in-place run on a
# fresh copy under that limit of open files (CPU: user and system, which a
# loaded machine changes less than the wall time); the tree stays in
# $work/out, the text of a failure in $work/log.
extract() {
    local bin=$1 limit=$2 archive=$3 t0 t1
    # A failed run leaves its journal files beside the copy.
    rm -rf "$work/out" "$work"/copy.7z*
    cp "$archive" "$work/copy.7z" && sync
    t0=$(now)
    (ulimit -n "$limit" && /usr/bin/time -f '%U %S' -o "$work/cpu" "$bin" extract -y "$work/copy.7z" \
        --output "$work/out") >"$work/log" 2>&1 || return 1
    t1=$(now)
    echo "$(seconds "$t0" "$t1") $(awk '{ printf "%.2f", $1 + $2 }' "$work/cpu")"
}

# run_one BIN LIMIT ARCHIVE: "WALL CPU" of one run whose tree equals the
# first run's (kept in $work/first).
run_one() {
    local wall cpu
    read -r wall cpu < <(extract "$@") || { echo "$1 failed:" >&2; cat "$work/log" >&2; exit 1; }
    if [[ -d $work/first ]]; then
        diff -r "$work/first" "$work/out" >/dev/null || { echo "$1: the trees differ" >&2; exit 1; }
    else
        mv "$work/out" "$work/first"
    fi
    echo "$wall $cpu"
}

# pairs ARCHIVE BASELINE_LIMIT: ours under $nofile and the baseline under
# BASELINE_LIMIT, each going first in every other pair; prints each pair and
# the medians.
run_pairs() {
    local archive=$1 b_limit=$2 i v b v_cpu b_cpu load ratios=() cpu_ratios=() vs=()
    for i in $(seq "$pairs"); do
        load=$(cut -d' ' -f1 /proc/loadavg)
        if [[ -z $baseline ]]; then
            read -r v v_cpu < <(run_one "$vantrel" "$nofile" "$archive")
            vs+=("$v")
            echo "  run $i: vantrel ${v}s (CPU ${v_cpu}s, ulimit -n $nofile) (load $load)"
            continue
        fi
        if ((i % 2)); then
            read -r v v_cpu < <(run_one "$vantrel" "$nofile" "$archive")
            read -r b b_cpu < <(run_one "$baseline" "$b_limit" "$archive")
        else
            read -r b b_cpu < <(run_one "$baseline" "$b_limit" "$archive")
            read -r v v_cpu < <(run_one "$vantrel" "$nofile" "$archive")
        fi
        ratios+=("$(awk -v v="$v" -v b="$b" 'BEGIN { printf "%.3f", v / b }')")
        cpu_ratios+=("$(awk -v v="$v_cpu" -v b="$b_cpu" 'BEGIN { printf "%.3f", v / b }')")
        echo "  pair $i: vantrel ${v}s (CPU ${v_cpu}s, ulimit -n $nofile), baseline ${b}s (CPU ${b_cpu}s, ulimit -n" \
            "$b_limit), ratio ${ratios[-1]}, CPU ratio ${cpu_ratios[-1]} (load $load)"
    done
    if [[ -n $baseline ]]; then
        echo "  median ratio $(median "${ratios[@]}"), CPU ratio $(median "${cpu_ratios[@]}")"
    else
        echo "  median $(median "${vs[@]}")s"
    fi
    rm -rf "$work/first" "$work/out"
}

for a in cut usual; do
    archive=$work/$a.7z
    b_limit=$nofile
    if [[ -n $baseline ]] && ! extract "$baseline" "$nofile" "$archive" >/dev/null; then
        echo "$a.7z: the baseline fails under ulimit -n $nofile: $(tail -n 1 "$work/log")"
        b_limit=$baseline_nofile
    fi
    echo "$a.7z, $pairs pairs on $(nproc) cores:"
    run_pairs "$archive" "$b_limit"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
