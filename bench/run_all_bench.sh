#!/usr/bin/env bash
# Extracts one mixed data set (>= 2 GB) packed in every format, once in place
# with vantrel and once with each peer tool, and prints wall time, the ratio
# vantrel/peer (also against the peer followed by `sync`, since the in-place
# run ends with everything on disk), the peak disk space the run took (archive
# plus output, sampled) and the maximum resident memory. Usage:
#   bench/run_all_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR (default build) holds bin/vantrel (with the extract command) or
# bin/bench_inplace_tar; the run works in a folder of its own made inside
# TEMP_PARENT (default /work/benchdata, on the disk to measure) and removes
# only that folder at the end. Archives are packed one format at a time to
# bound the disk used; BENCH_FORMATS names a subset (default: tar tar.gz
# tar.bz2 tar.xz tar.zst zip 7z), and BENCH_FORMATS=none skips that table.
# BENCH_SET=1g makes a mixed set of about 1 GB instead. BASELINE, another
# build folder (say, of main), extracts each archive right after ours,
# for a before/after figure under the same load. Each row gives the load
# average before its runs.
# First, in-place tar.gz is timed against `bsdtar -xf` followed by `sync` in
# BENCH_PAIRS (default 5; 0 skips them) interleaved pairs on a 1 GB mixed set
# of its own; the median of the pairs' ratios is the figure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
build=$(realpath "${1:-$root/build}")
parent=${2:-/work/benchdata}
threads=${BENCH_THREADS:-3}  # cores for the packing tools
baseline=$(baseline_program vantrel)

[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (scripts/install-deps.sh installs it)" >&2; exit 2; }

mkdir -p "$parent"
work=$(mktemp -d "$parent/vantrel-all-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "not an archive" >"$work/probe.txt"
# A build without the console extract command says so when asked to extract.
probe=$("$build/bin/vantrel" extract -y "$work/probe.txt" 2>&1 || true)
if [[ -x $build/bin/vantrel && $probe != *"not available"* ]]; then
    vantrel_cmd="'$build/bin/vantrel' extract -y \"\$A\" --output \"\$O\" >/dev/null"
    vantrel_name="vantrel extract -y"
elif [[ -x $build/bin/bench_inplace_tar ]]; then
    vantrel_cmd="'$build/bin/bench_inplace_tar' \"\$A\" \"\$O\" >/dev/null"
    vantrel_name="bench_inplace_tar (plans any archive kind)"
else
    echo "neither $build/bin/vantrel extract nor $build/bin/bench_inplace_tar is built" >&2
    exit 2
fi
data=$work/data

# Data set: text that compresses well, random data standing in for files that
# are already compressed, many small files and a few large ones.
make_data() {
    if [[ ${BENCH_SET:-} == 1g ]]; then
        make_small_and_medium "$data"
        mkdir -p "$data/large"
        head -c $((250 << 20)) /dev/urandom >"$data/large/r0.bin"
        for i in 0 1; do
            (seq $((i * 60000000)) $((i * 60000000 + 60000000)) || true) | head -c $((220 << 20)) >"$data/large/t$i.txt"
        done
        return
    fi
    mkdir -p "$data/small" "$data/medium" "$data/large"
    for d in $(seq -w 0 39); do
        mkdir "$data/small/d$d"
        head -c $((1000 * 1536)) /dev/urandom | base64 -w 76 | split -b 2048 -a 4 -d - "$data/small/d$d/t"
    done
    for i in $(seq -w 0 299); do
        head -c $(((256 + (10#$i * 37) % 1792) * 1024)) /dev/urandom >"$data/medium/m$i.bin"
    done
    for i in 0 1; do head -c $((300 << 20)) /dev/urandom >"$data/large/r$i.bin"; done
    for i in 0 1 2; do
        (seq $((i * 60000000)) $((i * 60000000 + 60000000)) || true) | head -c $((350 << 20)) >"$data/large/t$i.txt"
    done
}

# pack FORMAT ARCHIVE: the usual tool for the format, run in the data folder.
pack() {
    local tarit="tar cf - --format=gnu small medium large"
    case $1 in
    tar) tar cf "$2" --format=gnu small medium large ;;
    tar.gz) $tarit | pigz -6 -p "$threads" >"$2" ;;
    tar.bz2) $tarit | lbzip2 -9 -n "$threads" >"$2" ;;
    tar.xz) $tarit | xz -3 -T "$threads" >"$2" ;;
    # pzstd writes independent frames; one zstd -T frame could not be released as it is read.
    tar.zst) $tarit | pzstd -q -3 -p "$threads" -c >"$2" ;;
    zip) zip -q -r -6 "$2" small medium large ;;
    # What a user's 7z usually is: solid, LZMA2 at -mx5 in blocks coded on every core.
    7z) 7z a -bd -mx5 -mmt=on "$2" small medium large >/dev/null ;;
    esac
}

# peers FORMAT: the commands a user would otherwise run, each "name|command"
# with $A for the archive and $O for the output folder.
peers() {
    case $1 in
    tar) echo 'tar -x|tar -xf "$A" -C "$O"' ;;
    tar.gz) echo 'tar -xz|tar -xzf "$A" -C "$O"'; echo 'tar -I pigz|tar -I pigz -xf "$A" -C "$O"' ;;
    tar.bz2) echo 'tar -xj|tar -xjf "$A" -C "$O"'; echo 'tar -I lbzip2|tar -I lbzip2 -xf "$A" -C "$O"' ;;
    tar.xz) echo 'tar -xJ|tar -xJf "$A" -C "$O"'; echo 'tar -I "xz -T0"|tar -I "xz -T0" -xf "$A" -C "$O"' ;;
    tar.zst) echo 'tar --zstd|tar --zstd -xf "$A" -C "$O"' ;;
    zip) echo 'unzip|unzip -q "$A" -d "$O"'; echo '7z x|7z x -y -bd "-o$O" "$A" >/dev/null' ;;
    7z) echo '7z x|7z x -y -bd "-o$O" "$A" >/dev/null' ;;
    esac
    echo 'bsdtar -xf|bsdtar -xf "$A" -C "$O"'
}

# measure NAME COMMAND...: runs it with the archive copy at $A and the output at
# $O inside $run, sampling the run folder's allocated size; sets wall, rss, peak.
measure() {
    local name=$1
    shift
    local sampler_out=$work/peak
    (
        peak=0
        while :; do
            # du fails on files renamed while it walks (bsdtar's temporary names) but still counts.
            used=$({ du -s -B1 "$run" 2>/dev/null || true; } | cut -f1)
            used=${used:-0}
            ((used > peak)) && peak=$used && echo "$peak" >"$sampler_out"
            sleep 0.2
        done
    ) &
    local sampler=$!
    /usr/bin/time -v -o "$work/time" bash -c "$*" >"$work/log" 2>&1 || {
        kill "$sampler"; wait "$sampler" 2>/dev/null || true
        echo "$name failed:" >&2; cat "$work/log" >&2; exit 1
    }
    kill "$sampler"
    wait "$sampler" 2>/dev/null || true
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
    peak=$(cat "$sampler_out" 2>/dev/null || echo 0)
    rm -f "$sampler_out"
}

gib() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1073741824 }'; }

# Pairs of in-place tar.gz and `bsdtar -xf && sync`, each on a fresh copy
# with nothing left to write back before it, so that the load of the machine
# falls on both alike; the trees are compared after the first pair.
targz_pairs() {
    local pairs=$1 set=$work/pairs i t0 v_s b_s ratios=()
    mkdir -p "$set"
    make_small_and_medium "$set/data"
    mkdir -p "$set/data/large"
    for i in 0 1; do
        (seq $((i * 50000000)) 1 $((i * 50000000 + 40000000)) || true) | head -c $((220 << 20)) >"$set/data/large/t$i.txt"
    done
    make_binaries "$set/data" 300
    (cd "$set/data" && tar cf - --format=gnu small medium large bin) | pigz -6 -p "$threads" >"$set/a.tar.gz"
    echo "tar.gz pairs: $(gib "$(du -s -B1 --apparent-size "$set/data" | cut -f1)") GiB in" \
        "$(find "$set/data" -type f | wc -l) files, archive $(gib "$(stat -c %s "$set/a.tar.gz")") GiB;" \
        "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
    rm -rf "$set/data"
    for i in $(seq "$pairs"); do
        rm -rf "$set/out" "$set/c.tar.gz" && cp "$set/a.tar.gz" "$set/c.tar.gz" && sync
        t0=$(now)
        "$build/bin/vantrel" extract -y "$set/c.tar.gz" --output "$set/out" >/dev/null
        v_s=$(seconds "$t0" "$(now)")
        [[ ! -e $set/c.tar.gz ]] || { echo "pair $i: the archive is still there" >&2; exit 1; }
        [[ $i != 1 ]] || mv "$set/out" "$set/vantrel-out"
        rm -rf "$set/out" && mkdir "$set/out" && cp "$set/a.tar.gz" "$set/c.tar.gz" && sync
        t0=$(now)
        bsdtar -xf "$set/c.tar.gz" -C "$set/out" && sync
        b_s=$(seconds "$t0" "$(now)")
        if [[ $i == 1 ]]; then
            diff -r "$set/vantrel-out" "$set/out" >/dev/null || { echo "pair 1: trees differ" >&2; exit 1; }
            rm -rf "$set/vantrel-out"
        fi
        ratios+=("$(awk -v v="$v_s" -v b="$b_s" 'BEGIN { printf "%.3f", v / b }')")
        echo "pair $i: vantrel extract -y ${v_s}s, bsdtar -xf && sync ${b_s}s, ratio ${ratios[-1]}" \
            "(load $(cut -d' ' -f1 /proc/loadavg))"
    done
    echo "tar.gz in place / (bsdtar -xf && sync): median of $pairs pairs $(median "${ratios[@]}")"
    rm -rf "$set"
}

if [[ ${BENCH_PAIRS:-5} != 0 ]]; then
    if [[ $vantrel_name == "vantrel extract -y" ]]; then
        targz_pairs "${BENCH_PAIRS:-5}"
    else
        echo "tar.gz pairs skipped: they need bin/vantrel with the extract command" >&2
    fi
fi
[[ ${BENCH_FORMATS:-} != none ]] || exit 0

echo "making the data set in $data"
make_data
data_bytes=$(du -s -B1 --apparent-size "$data" | cut -f1)
echo "data set: $(gib "$data_bytes") GiB, $(find "$data" -type f | wc -l) files; vantrel runs as $vantrel_name"
printf '\n%-8s %-16s %9s %9s %7s %9s %7s %11s %11s %6s\n' format tool "peer s" "vantrel s" ratio "+sync s" ratio "peak GiB" "max RSS MiB" load

for format in ${BENCH_FORMATS:-tar tar.gz tar.bz2 tar.xz tar.zst zip 7z}; do
    archive=$work/a.$format
    (cd "$data" && pack "$format" "$archive")
    run=$work/run
    # vantrel consumes its copy of the archive; the sampled size holds both.
    rm -rf "$run" && mkdir -p "$run"
    cp "$archive" "$run/a.$format" && sync
    export A=$run/a.$format O=$run/out
    v_load=$(cut -d' ' -f1 /proc/loadavg)
    measure vantrel "$vantrel_cmd"
    v_wall=$wall v_rss=$rss v_peak=$peak
    archive_gib=$(gib "$(stat -c %s "$archive")")
    if [[ -n $baseline ]]; then
        rm -rf "$run" && mkdir -p "$run"
        cp "$archive" "$run/a.$format" && sync
        b_load=$(cut -d' ' -f1 /proc/loadavg)
        measure baseline "'$baseline' extract -y \"\$A\" --output \"\$O\" >/dev/null"
        printf '%-8s %-16s %9s %9.2f %7s %9s %7s %5s/%-5s %5d/%-5d %6s\n' "$format" "baseline" "" "$wall" "" "" "" \
            "$(gib "$v_peak")" "$(gib "$peak")" $((v_rss / 1024)) $((rss / 1024)) "$b_load"
    fi
    while IFS='|' read -r tool command; do
        rm -rf "$run" && mkdir -p "$run/out"
        cp "$archive" "$run/a.$format" && sync
        p_load=$(cut -d' ' -f1 /proc/loadavg)
        measure "$tool" "$command"
        # The in-place run ends with its files on disk; the peers leave theirs
        # to write back, which a sync right after them measures.
        sync_start=$(date +%s.%N)
        sync
        flushed=$(awk -v w="$wall" -v s="$sync_start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", w + e - s }')
        ratio=$(awk -v v="$v_wall" -v p="$wall" 'BEGIN { printf "%.2f", v / p }')
        ratio_flushed=$(awk -v v="$v_wall" -v p="$flushed" 'BEGIN { printf "%.2f", v / p }')
        printf '%-8s %-16s %9.2f %9.2f %7s %9.2f %7s %5s/%-5s %5d/%-5d %6s\n' "$format" "$tool" "$wall" "$v_wall" "$ratio" \
            "$flushed" "$ratio_flushed" "$(gib "$v_peak")" "$(gib "$peak")" $((v_rss / 1024)) $((rss / 1024)) "$v_load/$p_load"
    done < <(peers "$format")
    echo "         (archive $archive_gib GiB; peak and RSS are vantrel/peer, on the baseline row vantrel/baseline; load before vantrel/peer)"
    rm -rf "$run" "$archive"
done
