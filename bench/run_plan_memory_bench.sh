#!/usr/bin/env bash
# The console's plan memory on archives of many small entries (1,000 folders
# of 1,000 one-byte files under one top folder) as ZIP, 7z and tar: the time
# and the maximum resident size of `vantrel list` and `vantrel extract`
# against `7z l`, and the resident bytes per entry above the same command on
# a one-entry archive of the format. Usage:
#   bench/run_plan_memory_bench.sh [BUILD_DIR] [TEMP_PARENT]
# ENTRIES (default 1000000) sets the archives' size; FORMATS (default
# "zip 7z tar") which are made; EXTRACT=0 leaves out the extractions;
# RESUME=0 leaves out the resumed extractions (a run paused by Ctrl+C after
# its first commit, then the same command again, measured: it reads the
# archive's index from the saved tail); BEFORE=BUILD_DIR measures that
# build's vantrel too, in the same run, for a before-and-after comparison.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
vantrel=$(realpath "${1:-$root/build}")/bin/vantrel
[[ -x $vantrel ]] || { echo "missing $vantrel (build the vantrel target)" >&2; exit 2; }
entries=${ENTRIES:-1000000}
formats=${FORMATS:-zip 7z tar}
extract=${EXTRACT:-1}
resume=${RESUME:-1}
builds=("$vantrel")
[[ -n ${BEFORE:-} ]] && builds=("$(realpath "$BEFORE")/bin/vantrel" "$vantrel")

work=$(mktemp -d "${2:-/tmp}/vantrel-plan-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
use_private_home "$work"

# FORMAT PATH COUNT: a 7z is converted from a tar by bsdtar, stored.
make_archive() {
    if [[ $1 == 7z ]]; then
        make_archive tar "$2.tar" "$3"
        bsdtar --format 7zip --options 7zip:compression=store -cf "$2" "@$2.tar"
        rm "$2.tar"
        return
    fi
    /usr/bin/python3 - "$@" <<'PY'
import io, sys, tarfile, zipfile
kind, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = ("top/folder%04d/file%04d.txt" % (i // 1000, i % 1000) for i in range(count))
if kind == "zip":
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name in names:
            z.writestr(name, b"x")
else:
    with tarfile.open(path, "w", format=tarfile.GNU_FORMAT) as t:
        for name in names:
            info = tarfile.TarInfo(name)
            info.size, info.mtime = 1, 1700000000
            t.addfile(info, io.BytesIO(b"x"))
PY
}

# Prints "SECONDS MAX_RESIDENT_KIB" of the command.
measured() {
    local start end
    start=$(now)
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
    end=$(now)
    echo "$(seconds "$start" "$end") $(cat "$work/rss")"
}

# The committed length the journal JOURNAL records, or nothing.
committed() { grep -o '"committed_len":[0-9]*' "$1" 2>/dev/null || true; }

# BUILD FORMAT: extracts a copy of the big archive, pauses it with Ctrl+C
# once its journal records a commit, and prints "SECONDS MAX_RESIDENT_KIB"
# of the run that resumes it. The caller removes the copy and the output.
resumed() {
    local journal="$work/run.$2.vantrel" pid first
    cp "$work/big.$2" "$work/run.$2"
    "$1" extract -y "$work/run.$2" --output "$work/out" >/dev/null 2>&1 &
    pid=$!
    until [[ -n $(committed "$journal") ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    first=$(committed "$journal")
    while [[ $(committed "$journal") == "$first" ]] && kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" || true
    [[ -e $journal ]] || echo "the run ended before it could be paused" >&2
    measured "$1" extract -y "$work/run.$2" --output "$work/out"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %10s %12s %14s\n' case seconds "max KiB" "B/entry above 1"
for format in $formats; do
    make_archive "$format" "$work/one.$format" 1
    make_archive "$format" "$work/big.$format" "$entries"
    row() {
        awk -v n="$1" -v s="$2" -v k="$3" -v b="$4" -v e="$entries" \
            'BEGIN { printf "%-28s %10.3f %12d %14.1f\n", n, s, k, (k - b) * 1024 / e }'
    }
    read -r s k < <(measured 7z l "$work/big.$format")
    read -r _ b < <(measured 7z l "$work/one.$format")
    row "7z l $format" "$s" "$k" "$b"
    for build in "${builds[@]}"; do
        label=vantrel
        [[ ${#builds[@]} -gt 1 && $build != "$vantrel" ]] && label="before"
        read -r s k < <(measured "$build" list "$work/big.$format")
        read -r _ b < <(measured "$build" list "$work/one.$format")
        row "$label list $format" "$s" "$k" "$b"
        if [[ $extract == 1 ]]; then
            # In place, the extraction gives the archive up: each runs on a copy,
            # so the next build finds its own.
            cp "$work/one.$format" "$work/run.$format"
            read -r _ b < <(measured "$build" extract -y "$work/run.$format" --output "$work/out")
            rm -rf "$work/out" "$work/run.$format"
            cp "$work/big.$format" "$work/run.$format"
            read -r s k < <(measured "$build" extract -y "$work/run.$format" --output "$work/out")
            rm -rf "$work/out" "$work/run.$format"
            row "$label extract $format" "$s" "$k" "$b"
            if [[ $resume == 1 && $format != tar ]]; then
                read -r s k < <(resumed "$build" "$format")
                rm -rf "$work/out" "$work/run.$format"
                row "$label resumed $format" "$s" "$k" "$b"
            fi
        fi
    done
    rm -f "$work/one.$format" "$work/big.$format"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
