#!/usr/bin/env bash
# Times the same in-place extraction through the task window
# (`vantrel-gui --extract-here`, offscreen) and through the console program
# (`vantrel extract -y`), alternating which goes first, for a ZIP and a
# tar.gz of about 1 GB; prints each round, the medians and the ratio
# window/console, and the task window's largest progress-tick lateness.
# Usage: bench/run_task_window_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp), on the disk to
# measure, holds a folder of the script's own that it removes at the end.
# ROUNDS (default 5) sets the rounds per format; FORMATS (say "zip") limits
# the formats.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
build=$(realpath "${1:-$root/build}")
gui=$build/bin/vantrel-gui
cli=$build/bin/vantrel
for program in "$gui" "$cli"; do
    [[ -x $program ]] || { echo "missing $program (build the default preset)" >&2; exit 2; }
done
rounds=${ROUNDS:-5}

work=$(mktemp -d "${2:-/tmp}/vantrel-task-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# About 1 GB under one top folder, so both programs put it at run/data:
# 20000 small text files, 200 medium random files, two random and two text
# files of 150-200 MiB.
data=$work/src/data
make_small_and_medium "$data"
make_large "$data" 150
echo "data set: $(du -sh --apparent-size "$data" | cut -f1), $(find "$data" -type f | wc -l) files, $(nproc) processors"

# The window's programs get a home of their own: default settings, no
# desktop session, and the tick log.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
gui_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state"
    XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
    QT_QUICK_BACKEND=software VANTREL_TICK_LATENESS_LOG="$work/ticks")

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs one extraction of a fresh copy: NAME FILE; prints its seconds.
run_one() {
    local name=$1 file=$2 run=$work/run-$1 t0 t1
    rm -rf "$run"
    mkdir "$run"
    cp "$work/$file" "$run/$file"
    # Nothing dirty in the page cache: the in-place run flushes its file
    # system, which would also write back what the copy left.
    sync
    t0=$(now)
    if [[ $name == window ]]; then
        "${gui_env[@]}" "$gui" --extract-here "$run/$file" >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
    else
        "$cli" extract -y -q -o "$run" "$run/$file" >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
    fi
    t1=$(now)
    [[ ! -e $run/$file && -d $run/data ]] || { echo "$name: the archive was not extracted in place" >&2; exit 1; }
    seconds "$t0" "$t1"
}

bench_format() {
    local ext=$1 file=a.$1 round first second s
    [[ -z ${FORMATS:-} || " $FORMATS " == *" $ext "* ]] || return 0
    rm -f "$work/$file" "$work/ticks" "$work"/times-*
    case $ext in
        zip) (cd "$work/src" && zip -q -r -6 "$work/$file" data) ;;
        tar.gz) (cd "$work/src" && tar cf - data | gzip -6 >"$work/$file") ;;
    esac
    echo "$file: $(du -h --apparent-size "$work/$file" | cut -f1)"
    for round in $(seq "$rounds"); do
        if ((round % 2)); then first=window second=console; else first=console second=window; fi
        for name in $first $second; do
            s=$(run_one "$name" "$file")
            echo "$s" >>"$work/times-$name"
            printf -v "t_$name" '%s' "$s"
        done
        if ((round == 1)); then
            diff -r "$work/run-window/data" "$work/run-console/data" >/dev/null ||
                { echo "$file: the trees differ" >&2; exit 1; }
        fi
        # shellcheck disable=SC2154
        echo "round $round ($first first): window ${t_window}s, console ${t_console}s"
    done
    rm -rf "$work"/run-*
    local window_median console_median
    window_median=$(median <"$work/times-window")
    console_median=$(median <"$work/times-console")
    echo "median: window ${window_median}s, console ${console_median}s"
    awk -v w="$window_median" -v c="$console_median" 'BEGIN { printf "ratio window/console: %.3f (goal at most 1.05)\n", w / c }'
    # Each line of the log is one tick's lateness in milliseconds.
    if [[ -s $work/ticks ]]; then
        sort -n "$work/ticks" | awk '{ v[NR] = $1 } END {
            p = int(NR * 0.99); if (p < 1) p = 1
            printf "progress ticks: %d, lateness median %.1f ms, 99th %.1f ms, largest %.1f ms (a tick is 100 ms)\n",
                NR, v[int((NR + 1) / 2)], v[p], v[NR] }'
    else
        echo "progress ticks: none recorded"
    fi
}

# The fixed start-up and end of each program: the same runs on a ZIP of one
# small file, so the ratio above can be read as start-up plus throughput.
bench_start_up() {
    local round name s
    rm -f "$work"/times-*
    mkdir -p "$work/tiny/data"
    echo "one line" >"$work/tiny/data/note.txt"
    (cd "$work/tiny" && zip -q -r "$work/tiny.zip" data)
    for round in $(seq "$rounds"); do
        for name in window console; do
            s=$(run_one "$name" tiny.zip)
            echo "$s" >>"$work/times-$name"
        done
    done
    rm -rf "$work"/run-*
    echo "start-up and end (one small file), median: window $(median <"$work/times-window")s," \
        "console $(median <"$work/times-console")s"
}

bench_format zip
bench_format tar.gz
bench_start_up
