#!/usr/bin/env bash
# Times in-place tar.bz2 extraction against `lbzip2 -dc | tar -x` followed by
# `sync`, in interleaved rounds on one mixed set of about 600 MB, and prints
# each run's wall and CPU time, its largest resident size and the load, then
# the medians of the rounds' ratios and sizes. Usage:
#   bench/run_tar_bz2_pairs.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR (default build) holds bin/vantrel; the run works in a folder of
# its own inside TEMP_PARENT (default /work/benchdata) and removes only that.
# ROUNDS (default 5) sets the rounds; BASELINE, another build folder
# (say, of main), runs in every round too, for a before/after figure under
# the same load. The order of the runs turns from round to round.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
vantrel=$(realpath "${1:-$root/build}")/bin/vantrel
parent=${2:-/work/benchdata}
rounds=${ROUNDS:-5}
baseline=$(baseline_program vantrel)
[[ -x $vantrel ]] || { echo "missing $vantrel" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (scripts/install-deps.sh installs it)" >&2; exit 2; }
command -v lbzip2 >/dev/null || { echo "missing lbzip2" >&2; exit 2; }

mkdir -p "$parent"
work=$(mktemp -d "$parent/vantrel-tarbz2-pairs.XXXXXX")
trap 'rm -rf "$work"' EXIT
use_private_home "$work/home"

data=$work/data
make_small_and_medium "$data"
make_binaries "$data" 150
mkdir -p "$data/large"
head -c $((100 << 20)) /dev/urandom >"$data/large/r0.bin"
(seq 1 40000000 || true) | head -c $((150 << 20)) >"$data/large/t0.txt"
(cd "$data" && tar cf - --format=gnu small medium large bin) | lbzip2 -9 -n 3 >"$work/a.tar.bz2"
echo "set: $(du -s -B1M --apparent-size "$data" | cut -f1) MiB in $(find "$data" -type f | wc -l) files," \
    "archive $(( $(stat -c %s "$work/a.tar.bz2") >> 20 )) MiB; $(nproc) cores"
rm -rf "$data"

# run NAME: one timed run on a fresh copy with nothing left to write back
# before it; sets wall, cpu (user + system seconds) and rss (the largest
# resident size of the process, or of the pipe's largest, in MiB).
run() {
    rm -rf "$work/out" "$work/c.tar.bz2"
    cp "$work/a.tar.bz2" "$work/c.tar.bz2"
    sync
    load=$(cut -d' ' -f1 /proc/loadavg)
    local t0
    t0=$(now)
    case $1 in
    after) /usr/bin/time -f '%U %S %M' -o "$work/time" "$vantrel" extract -y "$work/c.tar.bz2" --output "$work/out" >/dev/null ;;
    before) /usr/bin/time -f '%U %S %M' -o "$work/time" "$baseline" extract -y "$work/c.tar.bz2" --output "$work/out" >/dev/null ;;
    peer)
        mkdir "$work/out"
        /usr/bin/time -f '%U %S %M' -o "$work/time" bash -c 'lbzip2 -dc "$1" | tar -x -C "$2"' _ "$work/c.tar.bz2" "$work/out"
        sync
        ;;
    esac
    wall=$(seconds "$t0" "$(now)")
    cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$work/time")
    rss=$(awk '{ printf "%.0f", $3 / 1024 }' "$work/time")
    if [[ $1 != peer ]]; then
        [[ ! -e $work/c.tar.bz2 ]] || { echo "$1: the archive is still there" >&2; exit 1; }
    fi
    if [[ ! -d $work/reference ]]; then
        mv "$work/out" "$work/reference"
    else
        diff -r "$work/reference" "$work/out" >/dev/null || { echo "$1: trees differ" >&2; exit 1; }
    fi
}

# The largest of the numbers given.
most() { printf '%s\n' "$@" | sort -g | tail -n 1; }

names=(peer after)
[[ -z $baseline ]] || names+=(before)
after_ratios=() before_ratios=() after_cpu=() before_cpu=() peer_cpu=() after_rss=() before_rss=()
for round in $(seq "$rounds"); do
    declare -A w=() c=() m=()
    line="round $round:"
    for k in $(seq 0 $((${#names[@]} - 1))); do
        name=${names[$(((k + round - 1) % ${#names[@]}))]}
        run "$name"
        w[$name]=$wall c[$name]=$cpu m[$name]=$rss
        line+=" $name ${wall}s cpu ${cpu}s ${rss} MiB (load $load),"
    done
    after_ratios+=("$(awk -v a="${w[after]}" -v p="${w[peer]}" 'BEGIN { printf "%.3f", a / p }')")
    after_cpu+=("${c[after]}") peer_cpu+=("${c[peer]}") after_rss+=("${m[after]}")
    line+=" after/peer ${after_ratios[-1]}"
    if [[ -n $baseline ]]; then
        before_ratios+=("$(awk -v a="${w[before]}" -v p="${w[peer]}" 'BEGIN { printf "%.3f", a / p }')")
        before_cpu+=("${c[before]}") before_rss+=("${m[before]}")
        line+=", before/peer ${before_ratios[-1]}"
    fi
    echo "$line"
done
echo "median of $rounds rounds: after / (lbzip2 -dc | tar -x && sync) $(median "${after_ratios[@]}")," \
    "cpu after $(median "${after_cpu[@]}")s, peer $(median "${peer_cpu[@]}")s, largest resident size after" \
    "$(median "${after_rss[@]}") MiB (at most $(most "${after_rss[@]}"))"
if [[ -n $baseline ]]; then
    echo "median of $rounds rounds: before / (lbzip2 -dc | tar -x && sync) $(median "${before_ratios[@]}")," \
        "cpu before $(median "${before_cpu[@]}")s, largest resident size before $(median "${before_rss[@]}") MiB" \
        "(at most $(most "${before_rss[@]}"))"
fi
