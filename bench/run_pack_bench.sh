#!/usr/bin/env bash
# Times archive creation at Normal (level 6) in every format against the peer
# tools, in one run: PAIRS pairs per format (ours, then the peer), each pair's
# time ratio, and their median beside the median times, output sizes and peak
# resident memory.
# Usage: bench/run_pack_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) holds the corpus and
# the archives, in a folder of the script's own that it removes at the end.
# The default corpus has files above and below 64 MiB: two of 72 MiB (one of
# binaries, one of text, cut from /usr) and 300 small ones from /usr/include.
# CORPUS, a list of folders, replaces it; CORPUS=mixed makes a 1 GB mixed set
# instead (20,000 small text files, random files, program binaries and large
# text). FORMATS (say "zip 7z") limits the rows to those formats; PAIRS
# (default 3) sets the pairs per format. BASELINE, another build
# folder (say, of main), runs beside ours in every pair, for a
# before/after figure under the same load. Each row gives the load average
# when its pairs began. Last, a 0755 script and a 0600 file go through a 7z
# archive and `7z x`.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
pack_bin=$(realpath "${1:-$root/build}")/bin/bench_pack_archive
[[ -x $pack_bin ]] || { echo "missing $pack_bin (build the bench_pack_archive target)" >&2; exit 2; }
pairs=${PAIRS:-3}
baseline=$(baseline_program bench_pack_archive)

work=$(mktemp -d "${2:-/tmp}/vantrel-pack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Regular files only: links and special files are skipped by the walk, and
# the peers would store them.
data=$work/corpus
mkdir -p "$data"
if [[ ${CORPUS:-} == mixed ]]; then
    make_small_and_medium "$data"
    make_binaries "$data" 300
    mkdir -p "$data/large"
    head -c $((200 << 20)) /dev/urandom >"$data/large/random.bin"
    for i in 0 1; do
        (seq $((i * 50000000)) 1 $((i * 50000000 + 40000000)) || true) | head -c $((130 << 20)) >"$data/large/t$i.txt"
    done
elif [[ -n ${CORPUS:-} ]]; then
    for src in $CORPUS; do
        cp -r --no-dereference "$src" "$data/$(basename "$src")"
    done
else
    mkdir -p "$data/large" "$data/small"
    find /usr/lib /usr/bin -type f -size +100k 2>/dev/null | sort | xargs cat 2>/dev/null |
        head -c $((72 << 20)) >"$data/large/binaries.bin" || true
    find /usr/share/doc /usr/include -type f 2>/dev/null | sort | xargs cat 2>/dev/null |
        head -c $((72 << 20)) >"$data/large/text.txt" || true
    find /usr/include -type f -size +1k 2>/dev/null | sort | head -n 300 |
        while read -r f; do cp "$f" "$data/small/$(echo "${f#/usr/include/}" | tr / _)"; done || true
fi
find "$data" ! -type f ! -type d -delete
echo "corpus: $(du -s --apparent-size --block-size=1 "$data" | cut -f1) bytes, $(find "$data" -type f | wc -l) files," \
    "$(find "$data" -type f -size +64M | wc -l) above 64 MiB, $(nproc) processors, $pairs pairs"
cd "$data"
sources=$(ls | tr '\n' ' ')

# Runs one creation: OUTPUT COMMAND...; leaves "seconds bytes rss_mb" in $work/last.
measure() {
    local out=$1
    shift
    rm -f "$out"
    sync
    local t0 t1
    t0=$(now)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    t1=$(now)
    echo "$(seconds "$t0" "$t1") $(stat -c %s "$out") $(( $(tail -1 "$work/rss") / 1024 ))" >"$work/last"
    rm -f "$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Ours beside a peer, PAIRS times: prints the median rows and ratios.
compare() {
    local ext=$1 peer_name=$2
    shift 2
    [[ -z ${FORMATS:-} || " $FORMATS " == *" $ext "* ]] || return 0
    : >"$work/ours" && : >"$work/peer" && : >"$work/ratios" && : >"$work/baseline"
    local load
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    for _ in $(seq "$pairs"); do
        measure "$work/ours.$ext" "$pack_bin" "$ext" 6 "$work/ours.$ext" $sources
        cat "$work/last" >>"$work/ours"
        local ours_s
        read -r ours_s _ <"$work/last"
        if [[ -n $baseline ]]; then
            measure "$work/baseline.$ext" "$baseline" "$ext" 6 "$work/baseline.$ext" $sources
            cat "$work/last" >>"$work/baseline"
        fi
        measure "$work/peer.$ext" "$@"
        cat "$work/last" >>"$work/peer"
        local peer_s
        read -r peer_s _ <"$work/last"
        awk -v a="$ours_s" -v b="$peer_s" 'BEGIN { printf "%.3f\n", a / b }' >>"$work/ratios"
    done
    local who file name
    for who in ours baseline peer; do
        file=$work/$who
        [[ -s $file ]] || continue
        case $who in
        ours) name="vantrel $ext" ;;
        baseline) name="baseline $ext" ;;
        peer) name=$peer_name ;;
        esac
        printf '%-36s %8s s %12s bytes %6s MB max RSS\n' "$name" \
            "$(cut -d' ' -f1 "$file" | median)" "$(cut -d' ' -f2 "$file" | median)" "$(cut -d' ' -f3 "$file" | median)"
    done
    echo "  load average $load on $(nproc) cores when the pairs began"
    awk -v r="$(median <"$work/ratios")" -v all="$(tr '\n' ' ' <"$work/ratios")" \
        -v c="$(cut -d' ' -f2 "$work/ours" | median)" -v d="$(cut -d' ' -f2 "$work/peer" | median)" \
        'BEGIN { printf "  ours / peer: time %.2f (median of pairs: %s), size %.3f\n", r, all, c / d }'
}

# shellcheck disable=SC2086
{
compare zip "zip -r -6" zip -q -r -6 "$work/peer.zip" $sources
compare zip "7z a -tzip -mx5 -mmt" 7z a -bd -tzip -mx5 -mmt "$work/peer.zip" $sources
compare 7z "7z a -t7z -mx5 -ms=off -mmt" 7z a -bd -t7z -mx5 -ms=off -mmt "$work/peer.7z" $sources
# The same with our Normal dictionary (8 MiB; -mx5 takes up to 32 MiB), for the size at equal settings.
compare 7z "7z a -t7z -mx5 -md=8m -ms=off -mmt" 7z a -bd -t7z -mx5 -md=8m -ms=off -mmt "$work/peer.7z" $sources
compare tar.gz "tar -cf - | pigz -6" bash -c "tar -cf - $sources | pigz -6 >'$work/peer.tar.gz'"
compare tar.zst "tar -cf - | zstd -T0 -13" bash -c "tar -cf - $sources | zstd -q -T0 -13 >'$work/peer.tar.zst'"
# Ours ends with the archive on disk before it takes its name; the peers
# followed by sync do the same.
compare tar.gz "tar -cf - | pigz -6; sync" bash -c "tar -cf - $sources | pigz -6 >'$work/peer.tar.gz' && sync"
compare tar.zst "tar -cf - | zstd -T0 -13; sync" bash -c "tar -cf - $sources | zstd -q -T0 -13 >'$work/peer.tar.zst' && sync"
}

# 7z keeps Unix modes: a 0755 script and a 0600 file come back as they were from `7z x`.
if [[ -z ${FORMATS:-} || " $FORMATS " == *" 7z "* ]]; then
    mkdir -p "$work/modes/src" "$work/modes/out"
    printf '#!/bin/sh\necho hi\n' >"$work/modes/src/run.sh"
    printf 'private\n' >"$work/modes/src/secret.txt"
    chmod 0755 "$work/modes/src/run.sh"
    chmod 0600 "$work/modes/src/secret.txt"
    (cd "$work/modes" && "$pack_bin" 7z 6 "$work/modes/m.7z" src >/dev/null)
    7z x -bd -y -o"$work/modes/out" "$work/modes/m.7z" >/dev/null
    got=$(cd "$work/modes/out/src" && stat -c '%a' run.sh secret.txt | tr '\n' ' ')
    [[ $got == "755 600 " ]] && verdict=kept || verdict=LOST
    echo "7z modes through 7z x: run.sh ${got%% *}, secret.txt $(echo "$got" | cut -d' ' -f2) ($verdict)"
fi
