# Sourced by the bench scripts: timing helpers and the small-file part of the
# mixed data sets.

now() { date +%s.%N; }
# Seconds from the first timestamp to the second.
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# Points HOME and the XDG folders into DIR, so the programs read and write no
# settings, journals or history of the user's.
use_private_home() {
    export HOME=$1/home XDG_CONFIG_HOME=$1/config XDG_STATE_HOME=$1/state XDG_DATA_HOME=$1/data \
        XDG_CACHE_HOME=$1/cache XDG_RUNTIME_DIR=$1/runtime
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# The smaller of two times; an empty second one is no time yet.
better() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# About 20000 small text files in 20 folders and 200 medium random files
# (256 KiB to 2 MiB) under DATA/small and DATA/medium.
make_small_and_medium() {
    local data=$1 d i
    mkdir -p "$data/small" "$data/medium"
    for d in $(seq -w 0 19); do
        mkdir "$data/small/d$d"
        head -c $((1000 * 1536)) /dev/urandom | base64 -w 76 | split -b 2048 -a 4 -d - "$data/small/d$d/t"
    done
    for i in $(seq -w 0 199); do
        head -c $(( (256 + (10#$i * 9) % 1792) * 1024 )) /dev/urandom >"$data/medium/m$i.bin"
    done
}

# Two random files of 200 MiB and two text files of TEXT_MIB MiB (counting
# lines) under DATA/large.
make_large() {
    local data=$1 text_mib=$2 i
    mkdir -p "$data/large"
    for i in 0 1; do
        head -c $((200 * 1024 * 1024)) /dev/urandom >"$data/large/r$i.bin"
        (seq $((i * 50000000)) 1 $((i * 50000000 + 40000000)) || true) | head -c $((text_mib * 1024 * 1024)) >"$data/large/t$i.txt"
    done
}

# About MIB MiB of this system's programs and libraries (machine code, as
# users unpack it) under DATA/bin, the same files on every run of one system.
make_binaries() {
    local data=$1 mib=$2 n=0 f
    mkdir -p "$data/bin"
    { find /usr/lib/x86_64-linux-gnu /usr/bin -xdev -type f -size +100k -printf '%s %p\n' 2>/dev/null || true; } |
        sort -k2 | awk -v limit=$((mib << 20)) 'full || total + $1 > limit { full = 1; next } { total += $1; print $2 }' |
        while read -r f; do
            cp "$f" "$data/bin/b$n"
            n=$((n + 1))
        done
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The program $1 (say, vantrel) of the baseline build, for before/after
# figures under the same load: BASELINE names another build folder (say,
# main's), or the program itself; nothing without BASELINE.
baseline_program() {
    [[ -n ${BASELINE:-} ]] || return 0
    local path
    path=$(realpath "$BASELINE")
    [[ ! -d $path ]] || path=$path/bin/$1
    [[ -x $path ]] || { echo "missing $path (build the $1 target there)" >&2; return 2; }
    echo "$path"
}

# vantrel of build folder $1 (default build) and, with BASELINE, the
# baseline's: both must be built.
vantrel_and_baseline() {
    vantrel=$(realpath "${1:-$root/build}")/bin/vantrel
    [[ -x $vantrel ]] || { echo "missing $vantrel (build the vantrel target)" >&2; exit 2; }
    baseline=$(baseline_program vantrel)
}
