#!/usr/bin/env bash
# Times `vantrel test` of a 7-Zip-made 7z (`-mx5 -mmt=on`, a mixed set)
# beside `7z t` of the same archive, in interleaved runs in one go, with the
# largest resident size of each and of the in-place extraction of the same
# archive (on a fresh copy), which the test should not exceed. Usage:
#   bench/run_7z_test_bench.sh [BUILD_DIR] [TEMP_PARENT]
# BUILD_DIR (default build) holds bin/vantrel; TEMP_PARENT (default /tmp)
# must be on the disk to measure. BASELINE, another build folder (say, of
# main), tests in the same rounds, for a before/after ratio under the same
# load; PAIRS (default 5) rounds; TEXT_MIB (default 100) and BIN_MIB
# (default 150) size the large text files and the machine code of the set.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
vantrel_and_baseline "${1:-}"
pairs=${PAIRS:-5}

work=$(mktemp -d "${2:-/tmp}/vantrel-7z-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
use_private_home "$work"

data=$work/data
make_small_and_medium "$data"
make_large "$data" "${TEXT_MIB:-100}"
make_binaries "$data" "${BIN_MIB:-150}"
echo "data set: $(find "$data" -type f | wc -l) files, $(du -sh --apparent-size "$data" | cut -f1)"
archive=$work/a.7z
(cd "$data" && 7z a -bd -mx5 -mmt=on "$archive" . >/dev/null)
rm -rf "$data"
echo "archive: $(du -h --apparent-size "$archive" | cut -f1), $(7z l -slt "$archive" | sed -n 's/^Blocks = //p') blocks"

# timed CMD...: "WALL CPU MAXRSS_MIB" of one run; the text of a failure in $work/log.
timed() {
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$work/log" 2>&1 || { echo "$* failed:" >&2; cat "$work/log" >&2; exit 1; }
    awk '{ printf "%.3f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$work/time"
}

# The in-place extraction's resident size, once per build, on a fresh copy.
in_place_rss() {
    local wall cpu rss
    rm -rf "$work/out" "$work"/copy.7z*
    cp "$archive" "$work/copy.7z" && sync
    read -r wall cpu rss < <(timed "$1" extract -y "$work/copy.7z" --output "$work/out")
    rm -rf "$work/out" "$work"/copy.7z*
    echo "  $2 in-place extraction: ${wall}s, CPU ${cpu}s, max RSS ${rss} MiB"
}
echo "in-place extraction (load $(cut -d' ' -f1 /proc/loadavg)):"
in_place_rss "$vantrel" vantrel
[[ -z $baseline ]] || in_place_rss "$baseline" baseline

sync
names=(7z vantrel)
cmds=("7z t -bd $archive" "$vantrel test -q $archive")
[[ -z $baseline ]] || { names+=(baseline); cmds+=("$baseline test -q $archive"); }
declare -A walls cpus rsss ratios
echo "test, $pairs rounds on $(nproc) cores, each program first in turn:"
for i in $(seq "$pairs"); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    line="  round $i (load $load):"
    n=${#names[@]}
    for j in $(seq 0 $((n - 1))); do
        k=$(((i - 1 + j) % n))
        # shellcheck disable=SC2086
        read -r wall cpu rss < <(timed ${cmds[k]})
        walls[${names[k]}]+="$wall "
        cpus[${names[k]}]+="$cpu "
        rsss[${names[k]}]+="$rss "
        line+=" ${names[k]} ${wall}s CPU ${cpu}s ${rss} MiB;"
    done
    echo "$line"
    # Ratios of this round, against 7z t.
    seven=$(echo "${walls[7z]}" | awk '{ print $NF }')
    for name in "${names[@]:1}"; do
        ratio=$(awk -v v="$(echo "${walls[$name]}" | awk '{ print $NF }')" -v b="$seven" 'BEGIN { printf "%.3f", v / b }')
        ratios[$name]+="$ratio "
    done
done
for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    echo "  $name: median ${walls[$name]:+$(median ${walls[$name]})}s, CPU $(median ${cpus[$name]})s," \
        "max RSS $(median ${rsss[$name]}) MiB${ratios[$name]:+, median ratio to 7z t $(median ${ratios[$name]})}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
