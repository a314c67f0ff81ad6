#!/usr/bin/env bash
# Times the engine's in-place extraction of a compressed tar against the
# usual single-threaded way of unpacking it, for tar.gz, tar.bz2, tar.xz
# and tar.zst of the same ~1 GB mixed tar, in one run, best of two rounds each. Usage:
#   bench/run_stream_bench.sh [BUILD_DIR] [TEMP_PARENT] [THREADS]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) must be on the disk
# to measure; THREADS (default 3) is what the compressors may use to make
# the archives. The peers decode on one thread; the engine decodes xz blocks
# and zstd frames on every processor it may use (a BUILD_DIR whose
# bin/bench_inplace_tar runs the real one under `taskset -c 0` times its
# one-thread path).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench_bin=$(realpath "${1:-$root/build}")/bin/bench_inplace_tar
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_inplace_tar target)" >&2; exit 2; }
threads=${3:-3}

work=$(mktemp -d "${2:-/tmp}/vantrel-stream-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Data set: real files (headers, programs, documentation: text and machine
# code) up to 900 MiB, and 100 MiB of random bytes that do not compress.
# Symbolic links are left out: the engine writes them as files.
data=$work/data
mkdir -p "$data/random"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$data/random/noise.bin"
# Paths that differ from an earlier one only in case (in any folder of
# them) are left out too: the engine refuses them where the destination may
# not keep them apart. awk stops reading at the limit, so find may die of
# SIGPIPE.
{ find /usr/include /usr/bin /usr/share -xdev -type f -printf '%s %p\0' 2>/dev/null || true; } |
    awk -v RS='\0' -v ORS='\0' -v limit=$((900 * 1024 * 1024)) '
        {
            size = $1; path = $0; sub(/^[0-9]+ /, "", path)
            n = split(path, parts, "/"); prefix = ""; clash = 0
            for (i = 1; i <= n; i++) {
                prefix = prefix "/" parts[i]; low = tolower(prefix)
                if ((low in seen) && seen[low] != prefix) { clash = 1; break }
            }
            if (clash) next
            prefix = ""
            for (i = 1; i <= n; i++) { prefix = prefix "/" parts[i]; seen[tolower(prefix)] = prefix }
            if (total + size > limit) exit
            total += size; print path
        }' >"$work/list"
archive=$work/a.tar
tar cf "$archive" --format=gnu --null -T "$work/list" -C "$data" random 2>/dev/null
echo "tar: $(du -h --apparent-size "$archive" | cut -f1), $(tar tf "$archive" | wc -l) entries"
rm -rf "$data"

# Every archive must let its space go while it is extracted: several
# bzip2 blocks, xz blocks and zstd frames.
pigz -6 -p "$threads" -c "$archive" >"$archive.gz"
lbzip2 -9 -n "$threads" -c "$archive" >"$archive.bz2"
xz -3 -T "$threads" --block-size=32MiB -c "$archive" >"$archive.xz"
split -b 32M --filter='zstd -q -3 -c' "$archive" >"$archive.zst"
rm "$archive"
for kind in gz bz2 xz zst; do
    echo "a.tar.$kind: $(du -h --apparent-size "$archive.$kind" | cut -f1)"
done

# shellcheck source=bench/in_place_rounds.sh
source "$root/bench/in_place_rounds.sh"

peer_gz() { tar -xzf "$1" -C "$2"; }
peer_bz2() { tar -xjf "$1" -C "$2"; }
peer_xz() { tar -xJf "$1" -C "$2"; }
peer_zst() { zstd -q -dc "$1" | tar -x -C "$2"; }
peer_name() {
    case $1 in
        gz) echo "tar -xzf" ;; bz2) echo "tar -xjf" ;; xz) echo "tar -xJf" ;; zst) echo "zstd -dc | tar -x" ;;
    esac
}

# Two rounds per kind, each on fresh copies; the best times count.
summary=""
for kind in gz bz2 xz zst; do
    echo "tar.$kind:"
    rounds=$(compare_rounds "$bench_bin" "$work" "$archive.$kind" "$(peer_name "$kind")" "peer_$kind") ||
        { printf '%s\n' "$rounds" >&2; echo "tar.$kind: trees differ" >&2; exit 1; }
    printf '%s\n' "$rounds"
    rm -rf "$work/out1" "$work/out2" "$work"/copy*
    best=$(grep '^best:' <<<"$rounds")
    peer_s=$(sed -E 's/^best: .* ([0-9.]+)s, vantrel .*/\1/' <<<"$best")
    vantrel_s=$(sed -E 's/.*vantrel ([0-9.]+)s$/\1/' <<<"$best")
    line=$(awk -v k="tar.$kind" -v p="$(peer_name "$kind")" -v ps="$peer_s" -v vs="$vantrel_s" \
        'BEGIN { printf "%-8s %-20s %8.3fs   vantrel %8.3fs   ratio %.2f", k, p, ps, vs, vs / ps }')
    summary+="$line"$'\n'
done
echo
echo "ratio = vantrel wall time / peer wall time (best of 2 rounds; in-place extraction on a copy, planning included)"
printf '%s' "$summary"
