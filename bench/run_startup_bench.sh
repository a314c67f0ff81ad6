#!/usr/bin/env bash
# Times the windowed program's start-up to the first frame of each window,
# against a bare Qt Quick window started the same way; prints each case's
# median over RUNS runs (after one warm-up round) and its ratio to the bare
# window's median (the goal is at most 1.5).
# Usage: bench/run_startup_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR defaults to build; TEMP_PARENT (default /tmp) holds a folder of
# the script's own that it removes at the end. RUNS (default 9) sets the runs
# per case. The platform is offscreen with the software renderer unless
# QT_QPA_PLATFORM says otherwise (under xvfb-run: QT_QPA_PLATFORM=xcb).
#
# A run starts the program with VANTREL_REPORT_FIRST_FRAME set, which makes
# it print "first frame <epoch seconds>" at its first frame swap; the time is
# taken from just before the start, and the program is ended once it printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
runs=${RUNS:-9}
gui=$build/bin/vantrel-gui
bare=$build/bin/bench_bare_quick_window
for program in "$gui" "$bare"; do
    [[ -x $program ]] || { echo "missing $program (build the vantrel-gui and bench_bare_quick_window targets)" >&2; exit 2; }
done

work=$(mktemp -d "${2:-/tmp}/vantrel-startup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-software}
export VANTREL_REPORT_FIRST_FRAME=1
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The libraries the program links beyond the bare window's (the engine's:
# libarchive, libcrypto, TBB...), preloaded into the bare window with
# Controls to tell their share of the start-up from the windows' own.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort; }
engine_libraries=$(comm -23 <(needed "$gui") <(needed "$bare") | paste -sd:)

# Each case: "name|program and arguments, run in a fresh folder holding
# tiny.zip and notes.txt|seconds of the case's own fixed waits". The add queue
# waits two of its 350 ms rounds before any window exists.
cases=(
    "bare Qt Quick window|$bare|0"
    "bare window with four Controls|$bare --controls|0"
    "Controls and the engine's libraries|env LD_PRELOAD=$engine_libraries $bare --controls|0"
    "task window (--extract-here)|$gui --extract-here tiny.zip|0"
    "Add window (--add)|$gui --add notes.txt|0.700"
    "main window|$gui|0"
)

# start_once COMMAND...: seconds from just before the start to the first frame.
start_once() {
    local run
    run=$(mktemp -d "$work/run.XXXXXX")
    printf 'a small note\n' >"$run/notes.txt"
    (cd "$run" && zip -q tiny.zip notes.txt)
    local started=$EPOCHREALTIME
    (cd "$run" && exec "$@") 2>"$run/err" >/dev/null &
    local pid=$! frame="" waited=0
    while [[ -z $frame ]]; do
        frame=$(awk '/^first frame / { print $3; exit }' "$run/err")
        if [[ -z $frame ]]; then
            if ! kill -0 "$pid" 2>/dev/null || ((waited > 3000)); then
                echo "no first frame from: $*" >&2
                cat "$run/err" >&2
                exit 1
            fi
            sleep 0.01
            waited=$((waited + 1))
        fi
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$run"
    awk -v a="$started" -v b="$frame" 'BEGIN { printf "%.4f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Rounds take every case in turn, so a change in the machine's load while
# the bench runs weighs on all cases alike.
declare -A times
for round in $(seq 0 "$runs"); do
    for entry in "${cases[@]}"; do
        IFS='|' read -r name command _ <<<"$entry"
        read -r -a words <<<"$command"
        seconds=$(start_once "${words[@]}")
        # Round 0 warms the page cache (libraries, fonts) and is not counted.
        ((round > 0)) && times[$name]+="$seconds "
    done
done

printf '%-38s %10s %8s %14s %8s\n' case "median ms" ratio "less waits ms" ratio
bare_median=""
for entry in "${cases[@]}"; do
    IFS='|' read -r name _ waits <<<"$entry"
    med=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
    [[ -z $bare_median ]] && bare_median=$med
    awk -v n="$name" -v m="$med" -v b="$bare_median" -v w="$waits" 'BEGIN {
        printf "%-38s %10.1f %8.2f %14.1f %8.2f\n", n, m * 1000, m / b, (m - w) * 1000, (m - w) / b }'
done
echo "($runs runs each, $QT_QPA_PLATFORM platform, $QT_QUICK_BACKEND renderer)"
