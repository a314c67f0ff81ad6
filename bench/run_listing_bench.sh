#!/usr/bin/env bash
# The main window's listing of a ZIP of 1,000,000 entries (1,000 folders of
# 1,000 small files under one top folder): from launch to the first frame of
# the listing, against `7z l` and `unzip -Z1` of the same archive; then the
# longest frame while the listing scrolls from top to bottom (offscreen,
# software renderer), and the resident memory per entry at two sizes (it
# should stay flat). The peers and the window run in turn, ROUNDS times
# (default 3), so a change in the machine's load weighs on all alike; the
# medians and their ratios to `7z l` are printed. Usage:
#   bench/run_listing_bench.sh [BUILD_DIR] [TEMP_PARENT]
# ENTRIES (default 1000000) sets the archive's size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
bin=$(realpath "${1:-$root/build}")/bin
bench_bin=$bin/bench_archive_listing_frames
[[ -x $bench_bin ]] || { echo "missing $bench_bin (build the bench_archive_listing_frames target)" >&2; exit 2; }
entries=${ENTRIES:-1000000}
rounds=${ROUNDS:-3}

work=$(mktemp -d "${2:-/tmp}/vantrel-listing-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
use_private_home "$work"

# COUNT small stored entries, 1,000 per folder.
make_zip() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, zipfile
path, count = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(count):
        z.writestr("top/folder%04d/file%04d.txt" % (i // 1000, i % 1000), b"x")
PY
}

# Prints the program's figures with the launch-to-first-frame time added.
run_window() {
    local start out
    start=$(now)
    out=$(QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bench_bin" "$1" "${2:-600}")
    awk -v start="$start" '$1 == "first_listing_frame_realtime" { printf "launch_to_first_frame_s %.3f\n", $2 - start; next } { print }' <<<"$out"
}

small=$((entries / 10))
make_zip "$work/small.zip" "$small"
make_zip "$work/big.zip" "$entries"
echo "archive: $entries entries, $(du -h "$work/big.zip" | cut -f1)"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() {
    local start
    start=$(now)
    "$@" >/dev/null
    seconds "$start" "$(now)"
}

declare -A times
names=("7z l" "unzip -Z1" "vantrel list" "vantrel-gui first listing frame")
last_window=""
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
    times["7z l"]+="$(timed 7z l "$work/big.zip") "
    times["unzip -Z1"]+="$(timed unzip -Z1 "$work/big.zip") "
    times["vantrel list"]+="$(timed "$bin/vantrel" list "$work/big.zip") "
    last_window=$(run_window "$work/big.zip" 600)
    times["vantrel-gui first listing frame"]+="$(awk '$1 == "launch_to_first_frame_s" { print $2 }' <<<"$last_window") "
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
peer=""
printf '%-34s %10s %8s   %s\n' case "median s" "ratio" "runs"
for name in "${names[@]}"; do
    med=$(tr ' ' '\n' <<<"${times[$name]}" | grep . | median)
    [[ -z $peer ]] && peer=$med
    awk -v n="$name" -v m="$med" -v p="$peer" -v r="${times[$name]}" 'BEGIN { printf "%-34s %10.3f %8.2f   %s\n", n, m, m / p, r }'
done
echo "vantrel-gui listing ($entries entries), last round:"
sed 's/^/  /' <<<"$last_window"
echo "vantrel-gui listing ($small entries), for the memory per entry:"
run_window "$work/small.zip" 50 | grep -E "entries|bytes_per_entry|launch" | sed 's/^/  /'
