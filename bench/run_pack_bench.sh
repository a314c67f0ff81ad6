#!/usr/bin/env bash
# Times archive creation at Normal (level 6) in every format against the peer
# tools, on one corpus of mixed files, in one run; prints wall time, output
# size and peak resident memory of each, and our time and size over the peer's.
# Usage: bench/run_pack_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) holds the corpus and
# the archives, in a folder of the script's own that it removes at the end.
# CORPUS, a list of folders, replaces the default corpus (about 510 MB of
# headers, documentation and compiler binaries copied from /usr); FORMATS
# (say "zip 7z") limits the rows to those formats.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
pack_bin=$(realpath "${1:-$root/build}")/bin/bench_pack_archive
[[ -x $pack_bin ]] || { echo "missing $pack_bin (build the bench_pack_archive target)" >&2; exit 2; }

work=$(mktemp -d "${2:-/tmp}/vantrel-pack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Regular files only: links and special files are skipped by the walk, and
# the peers would store them.
data=$work/corpus
mkdir -p "$data"
for src in ${CORPUS:-/usr/include /usr/share/doc /usr/lib/gcc}; do
    cp -r --no-dereference "$src" "$data/$(basename "$src")"
done
find "$data" ! -type f ! -type d -delete
echo "corpus: $(du -s --apparent-size --block-size=1 "$data" | cut -f1) bytes, $(find "$data" -type f | wc -l) files, $(nproc) processors"
cd "$data"
sources=$(ls)

# Runs one creation: NAME OUTPUT COMMAND...; prints the row.
measure() {
    local name=$1 out=$2
    shift 2
    rm -f "$out"
    sync
    local t0 t1
    t0=$(now)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    t1=$(now)
    local s bytes rss
    s=$(seconds "$t0" "$t1")
    bytes=$(stat -c %s "$out")
    rss=$(( $(tail -1 "$work/rss") / 1024 ))
    printf '%-34s %8s s %12s bytes %6s MB\n' "$name" "$s" "$bytes" "$rss"
    echo "$s $bytes" >"$work/last"
    rm -f "$out"
}

# Ours beside a peer: prints both rows and the two ratios.
compare() {
    local ext=$1 peer_name=$2
    shift 2
    [[ -z ${FORMATS:-} || " $FORMATS " == *" $ext "* ]] || return 0
    measure "vantrel $ext" "$work/ours.$ext" "$pack_bin" "$ext" 6 "$work/ours.$ext" $sources
    read -r our_s our_bytes <"$work/last"
    measure "$peer_name" "$work/peer.$ext" "$@"
    read -r peer_s peer_bytes <"$work/last"
    awk -v a="$our_s" -v b="$peer_s" -v c="$our_bytes" -v d="$peer_bytes" \
        'BEGIN { printf "  ours / peer: time %.2f, size %.3f\n", a / b, c / d }'
}

# shellcheck disable=SC2086
{
compare zip "zip -r -6" zip -q -r -6 "$work/peer.zip" $sources
compare zip "7z a -tzip -mx5 -mmt" 7z a -bd -tzip -mx5 -mmt "$work/peer.zip" $sources
compare 7z "7z a -t7z -mx5 -ms=off -mmt" 7z a -bd -t7z -mx5 -ms=off -mmt "$work/peer.7z" $sources
compare tar.gz "tar -I 'pigz -6'" tar -I 'pigz -6' -cf "$work/peer.tar.gz" $sources
compare tar.gz "tar -czf (gzip -6)" tar -czf "$work/peer.tar.gz" $sources
compare tar.zst "tar -I 'zstd -13 -T0'" tar -I 'zstd -13 -T0' -cf "$work/peer.tar.zst" $sources
}
