# Sourced by the bench scripts: two rounds of extracting fresh copies of one
# archive with a reference tool and with the engine, the trees compared, then
# the best times and their ratio.
#   compare_rounds BENCH_BIN WORK ARCHIVE LABEL REFERENCE
# REFERENCE is a function called with (archive copy, empty output folder).

# shellcheck source=bench/bench_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

compare_rounds() {
    local bench_bin=$1 work=$2 archive=$3 label=$4 reference=$5
    local name=${archive##*/} best_ref="" best_vantrel="" round t0 t1 ref_s vantrel_s

    for round in 1 2; do
        rm -rf "$work/out1" "$work/out2" "$work/copy1-$name" "$work/copy2-$name"
        cp "$archive" "$work/copy1-$name"
        cp "$archive" "$work/copy2-$name"
        mkdir "$work/out1"

        # Each run starts with nothing left to write back: the engine's flush
        # would otherwise pay for the copies and the reference's output.
        sync
        t0=$(now)
        "$reference" "$work/copy1-$name" "$work/out1"
        t1=$(now)
        ref_s=$(seconds "$t0" "$t1")

        sync
        t0=$(now)
        "$bench_bin" "$work/copy2-$name" "$work/out2" >/dev/null
        t1=$(now)
        vantrel_s=$(seconds "$t0" "$t1")

        echo "round $round: $label ${ref_s}s, vantrel ${vantrel_s}s"
        best_ref=$(better "$ref_s" "$best_ref")
        best_vantrel=$(better "$vantrel_s" "$best_vantrel")

        diff -r "$work/out1" "$work/out2" >/dev/null || { echo "round $round: trees differ" >&2; return 1; }
    done

    echo "best: $label ${best_ref}s, vantrel ${best_vantrel}s"
    awk -v v="$best_vantrel" -v t="$best_ref" -v l="$label" 'BEGIN { printf "ratio vantrel/%s: %.2f\n", l, v / t }'
}
