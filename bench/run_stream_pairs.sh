#!/usr/bin/env bash
# Times the compressed tar rows that depend most on how decoding and writing
# overlap, each beside its peer in interleaved rounds on one mixed set of
# about 500 MB (20,000 small files, medium random files, text, programs):
#   zst     tar.zst of one frame (`zstd -3`), --keep-archive, against
#           `zstd -dc | tar -x` and sync;
#   gz      tar.gz in place against `bsdtar -xf` and sync, on every core;
#   gz-busy the same with both programs under `taskset -c BUSY_CORES`;
#   and, to see that the others keep their pace, in place against the peer's
#   decoder on every core piped into tar, and sync: xz (`xz -T3`, blocks of
#   32 MiB), bz2 (`lbzip2`) and zst-frames (`pzstd`, independent frames).
# Usage: bench/run_stream_pairs.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR (default build) holds bin/vantrel; the run works in a folder of
# its own made inside TEMP_PARENT (default /work/benchdata) and removes only
# that. ROUNDS (default 5) rounds; each runs every row once, the runs of a
# row one after another on fresh copies with nothing left to write back, and
# prints the load average before each run. The median of a row's ratios is
# its figure. BASELINE, another build folder (say, main's), runs in
# every round too, for a before/after figure under the same load.
# BENCH_ROWS picks rows (default "zst gz gz-busy"; all: "zst gz gz-busy xz
# bz2 zst-frames"); BUSY_CORES defaults to 0,1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
vantrel=$(realpath "${1:-$root/build}")/bin/vantrel
[[ -x $vantrel ]] || { echo "missing $vantrel" >&2; exit 2; }
baseline=$(baseline_program vantrel)
rounds=${ROUNDS:-5}
rows=${BENCH_ROWS:-zst gz gz-busy}
busy_cores=${BUSY_CORES:-0,1}
parent=${2:-/work/benchdata}

mkdir -p "$parent"
work=$(mktemp -d "$parent/vantrel-stream-pairs.XXXXXX")
trap 'rm -rf "$work"' EXIT
use_private_home "$work"

data=$work/data
make_small_and_medium "$data"
mkdir -p "$data/large"
(seq 1 1 30000000 || true) | head -c $((120 << 20)) >"$data/large/t0.txt"
make_binaries "$data" 150
echo "data set: $(du -sh --apparent-size "$data" | cut -f1), $(find "$data" -type f | wc -l) files;" \
    "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$data" && tar cf - --format=gnu small medium large bin) >"$work/a.tar"
rm -rf "$data"
# The archive each row extracts.
archive_of() {
    case $1 in
    zst) echo zst ;; gz | gz-busy) echo gz ;; xz) echo xz ;; bz2) echo bz2 ;; zst-frames) echo pzst ;;
    esac
}
for row in $rows; do
    kind=$(archive_of "$row")
    [[ ! -e $work/a.tar.$kind ]] || continue
    case $kind in
    zst) zstd -q -3 -c "$work/a.tar" >"$work/a.tar.zst" ;;
    gz) pigz -6 -p 3 -c "$work/a.tar" >"$work/a.tar.gz" ;;
    xz) xz -3 -T3 --block-size=32MiB -c "$work/a.tar" >"$work/a.tar.xz" ;;
    bz2) lbzip2 -9 -n 3 -c "$work/a.tar" >"$work/a.tar.bz2" ;;
    pzst) pzstd -q -3 -p 3 -c "$work/a.tar" >"$work/a.tar.pzst" ;;
    esac
    echo "a.tar.$kind: $(du -h --apparent-size "$work/a.tar.$kind" | cut -f1)"
done
rm "$work/a.tar"

load() { cut -d' ' -f1 /proc/loadavg; }

# run_one ROW WHO: times one run of WHO (ours, baseline or peer) for ROW on a
# fresh copy, into $work/out; prints "seconds load".
run_one() {
    local row=$1 who=$2 kind prefix=() t0 l
    kind=$(archive_of "$row")
    [[ $row == gz-busy ]] && prefix=(taskset -c "$busy_cores")
    rm -rf "$work/out" "$work/c.tar.$kind"
    cp "$work/a.tar.$kind" "$work/c.tar.$kind"
    sync
    l=$(load)
    t0=$(now)
    case $who in
    ours | baseline)
        local bin=$vantrel keep=() archive=$work/c.tar.$kind
        [[ $who == baseline ]] && bin=$baseline
        [[ $row == zst ]] && keep=(--keep-archive)
        # The engine tells formats by their content and name: a pzstd archive is a .zst.
        if [[ $kind == pzst ]]; then
            mv "$archive" "$work/c.tar.zst"
            archive=$work/c.tar.zst
        fi
        "${prefix[@]}" "$bin" extract -y --keep-free 0 "${keep[@]}" "$archive" --output "$work/out" >/dev/null
        rm -f "$archive"
        ;;
    peer)
        mkdir "$work/out"
        local decode
        case $kind in
        zst | pzst) decode="zstd -q -dc" ;;
        xz) decode="xz -T0 -dc" ;;
        bz2) decode="lbzip2 -dc" ;;
        esac
        if [[ $kind == gz ]]; then
            "${prefix[@]}" bash -c 'bsdtar -xf "$1" -C "$2" && sync' _ "$work/c.tar.gz" "$work/out"
        else
            "${prefix[@]}" bash -c "$decode"' "$1" | tar -x -C "$2" && sync' _ "$work/c.tar.$kind" "$work/out"
        fi
        rm -f "$work/c.tar.$kind"
        ;;
    esac
    echo "$(seconds "$t0" "$(now)") $l"
}

peer_name() {
    case $1 in
    zst) echo "zstd -dc | tar -x && sync" ;;
    gz) echo "bsdtar -xf && sync" ;;
    gz-busy) echo "taskset -c $busy_cores bsdtar -xf && sync" ;;
    xz) echo "xz -T0 -dc | tar -x && sync" ;;
    bz2) echo "lbzip2 -dc | tar -x && sync" ;;
    zst-frames) echo "zstd -dc | tar -x && sync (pzstd)" ;;
    esac
}

declare -A ratios base_ratios
checked=""
for round in $(seq "$rounds"); do
    for row in $rows; do
        read -r p_s p_l < <(run_one "$row" peer)
        rm -rf "$work/reference" && mv "$work/out" "$work/reference"
        read -r v_s v_l < <(run_one "$row" ours)
        if [[ $checked != *"[$row]"* ]]; then
            diff -r "$work/reference" "$work/out" >/dev/null || { echo "$row: trees differ" >&2; exit 1; }
            checked+="[$row]"
        fi
        line="round $round $row: $(peer_name "$row") ${p_s}s (load $p_l), vantrel ${v_s}s (load $v_l)"
        ratios[$row]+=" $(awk -v v="$v_s" -v p="$p_s" 'BEGIN { printf "%.3f", v / p }')"
        if [[ -n $baseline ]]; then
            read -r b_s b_l < <(run_one "$row" baseline)
            line+=", baseline ${b_s}s (load $b_l)"
            base_ratios[$row]+=" $(awk -v v="$b_s" -v p="$p_s" 'BEGIN { printf "%.3f", v / p }')"
        fi
        echo "$line"
    done
done
rm -rf "$work/out" "$work/reference"

echo
echo "median of $rounds rounds, vantrel / peer (each ratio within one round):"
for row in $rows; do
    # shellcheck disable=SC2086
    line=$(printf '%-8s %-36s vantrel %s' "$row" "$(peer_name "$row")" "$(median ${ratios[$row]})")
    # shellcheck disable=SC2086
    [[ -z $baseline ]] || line+="   baseline $(median ${base_ratios[$row]})"
    echo "$line"
done
