#!/usr/bin/env bash
# The main window listing a folder of 100,000 files (offscreen, software
# renderer): when the rows are shown, and the longest frame and UI stall
# while they load. The files are made in a scratch folder of its own.
# Usage: bench/run_main_window_folder_bench.sh [BUILD_DIR] [FILES]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench_bin=$(realpath "${1:-$root/build}")/bin/bench_main_window_folder
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_main_window_folder target)" >&2; exit 2; }
files=${2:-100000}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/folder"
(cd "$scratch/folder" && seq -f 'file-%06g.txt' 1 "$files" | xargs touch)
echo "folder: $files files"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software HOME="$scratch" "$bench_bin" "$scratch/folder"
