#!/usr/bin/env bash
# The main window's first painted frame with an archive given, beside File
# Roller's with the same archive, on one desktop stack: Xvfb at 800x600, a
# session bus of the tests' own, openbox and the accessibility bus. A frame is
# timed as the X server sees it (bench_first_paint_watch), the same way for
# both toolkits: from the program's start to the first drawing into its window
# that leaves it more than its background. The bare Qt Quick window with four
# Controls is timed too, as the toolkit's own share.
# Usage: bench/run_first_frame_bench.sh [BUILD_DIR] [OTHER_VANTREL_GUI]
# BUILD_DIR defaults to build, where vantrel-gui and the two helper programs
# are built first; OTHER_VANTREL_GUI (say, another branch's build) joins the
# rounds as "other vantrel-gui". RUNS (default 9) rounds follow one
# warm-up round; each round starts every program once, in an order that turns
# with the round, so the machine's load weighs on all alike. RENDERERS
# (default "default software") names the Qt Quick renderers to measure:
# "default" leaves QT_QUICK_BACKEND unset (OpenGL, which Xvfb gives through
# Mesa's software rasteriser), "software" sets it. File Roller is installed
# with apt-get when missing (as root).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
here="$root/tests/gui/qt/xvfb"
# The window tests' session helpers: own_bus, session_folders, start_accessibility.
source "$here/session.sh"

if [[ ${1:-} == --inside ]]; then
    # In the session: the window manager and the accessibility bus, then the rounds.
    shift
    work=$1 runs=$2 renderers=$3
    shift 3
    start_window_manager
    start_accessibility
    cd "$work/run"
    watch=$work/bin/bench_first_paint_watch
    for renderer in $renderers; do
        if [[ $renderer == default ]]; then unset QT_QUICK_BACKEND; else export QT_QUICK_BACKEND=$renderer; fi
        for round in $(seq 0 "$runs"); do
            count=$#
            for turn in $(seq 0 $((count - 1))); do
                entry=${*:$(((round + turn) % count + 1)):1}
                name=${entry%%|*}
                read -r -a command <<<"${entry#*|}"
                if ! line=$("$watch" --timeout 20 "${command[@]}" 2>>"$work/errors"); then
                    echo "no first paint from $name" >&2
                    tail -n 5 "$work/errors" >&2
                    exit 1
                fi
                # Round 0 warms the page cache and the programs' caches; it is not counted.
                ((round > 0)) && echo "$renderer|$name|${line#first paint }" >>"$work/times"
            done
        done
    done
    exit 0
fi

build=$(realpath "${1:-$root/build}")
other=${2:-}
runs=${RUNS:-9}
renderers=${RENDERERS:-default software}
gui=$build/bin/vantrel-gui
targets=(vantrel-gui bench_first_paint_watch bench_bare_quick_window)
# The project's own build folder is brought up to date with the two helpers
# (scripts/try.sh builds only the programs); another build folder is only read.
if [[ $build == "$(realpath -m "$root/build")" ]]; then
    VANTREL_PRESET=default bash "$root/scripts/build.sh" "${targets[@]}" >&2
fi
for program in "$gui" "$build/bin/bench_first_paint_watch" "$build/bin/bench_bare_quick_window"; do
    [[ -x $program ]] || { echo "missing $program (cmake --build $build --target ${targets[*]})" >&2; exit 2; }
done
[[ -z $other || -x $other ]] || { echo "missing $other" >&2; exit 2; }
if ! command -v file-roller >/dev/null; then
    [[ $(id -u) == 0 ]] || { echo "File Roller is not installed (apt-get install file-roller, as root)" >&2; exit 2; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends file-roller >/dev/null
fi
for tool in openbox Xvfb xprop dbus-run-session zip; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-first-frame-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
session_folders "$work"
# The programs run from copies of the builds, so a build that changes meanwhile changes no round.
mkdir -p "$work/bin" "$work/run"
cp "$gui" "$work/bin/vantrel-gui"
cp "$build/bin/bench_first_paint_watch" "$build/bin/bench_bare_quick_window" "$work/bin/"
[[ -n $other ]] && cp "$other" "$work/bin/other-vantrel-gui"

# project.zip: a small source tree, as a user opens one.
project=$work/run/project
mkdir -p "$project/src" "$project/docs" "$project/assets"
for i in $(seq 1 200); do seq 1 $((i * 3)) | sed 's/^/line /' >"$project/src/file$i.c"; done
for i in $(seq 1 40); do seq 1 50 >"$project/docs/note$i.md"; done
for i in $(seq 1 10); do head -c 65536 /dev/urandom >"$project/assets/blob$i.bin"; done
(cd "$work/run" && zip -qr project.zip project && rm -r project)

programs=(
    "File Roller|file-roller project.zip"
    "vantrel-gui|$work/bin/vantrel-gui project.zip"
    "bare window with four Controls|$work/bin/bench_bare_quick_window --controls"
)
[[ -n $other ]] && programs+=("other vantrel-gui|$work/bin/other-vantrel-gui project.zip")

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 \
    bash "$here/free_display.sh" "-screen 0 800x600x24 -br" "${own_bus[@]}" \
    bash "$0" --inside "$work" "$runs" "$renderers" "${programs[@]}" 2>"$work/session-errors" ||
    { cat "$work/session-errors" >&2; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-10s %-32s %10s %14s\n' renderer program "median ms" "of File Roller"
for renderer in $renderers; do
    reference=$(awk -F'|' -v r="$renderer" '$1 == r && $2 == "File Roller" { print $3 }' "$work/times" | median)
    for entry in "${programs[@]}"; do
        name=${entry%%|*}
        med=$(awk -F'|' -v r="$renderer" -v n="$name" '$1 == r && $2 == n { print $3 }' "$work/times" | median)
        awk -v r="$renderer" -v n="$name" -v m="$med" -v f="$reference" \
            'BEGIN { printf "%-10s %-32s %10.1f %14.2f\n", r, n, m * 1000, m / f }'
    done
done
echo "($runs rounds, load average $load_before before and $load_after after)"
