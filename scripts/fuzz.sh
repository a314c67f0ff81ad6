#!/bin/sh
# Builds a libFuzzer target of tests/fuzz (the `fuzz` preset, clang) and runs it.
#   scripts/fuzz.sh [target] [seconds]     (default: tar_walk for 60 seconds)
# The target is the file name without _fuzz.cpp. Its corpus lives in
# build-fuzz/corpus/<target>, seeded on the first run; crash inputs go to
# build-fuzz/artifacts/. A crash, leak or input slower than 10 s fails.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-tar_walk}
seconds=${2:-60}
if [ ! -f "$root/tests/fuzz/${target}_fuzz.cpp" ]; then
  echo "unknown fuzz target: $target" >&2
  exit 2
fi
out="$root/build-fuzz"
corpus="$out/corpus/$target"

cd "$root"
# The machine may be shared: a modest build unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-3}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${target}_fuzz" fuzz_seeds >/dev/null

# Seed files, and the scratch files of targets whose parser reads a file
# (libFuzzer's exit skips their own clean-up).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed="$work/seed"
mkdir -p "$work/tmp"

# Seeds: small archives Debian's tools make, or records our own writers make.
if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
  mkdir -p "$corpus"
  mkdir -p "$seed/t/d"
  printf 'hello' > "$seed/t/a"
  ln -s a "$seed/t/l"
  ln "$seed/t/a" "$seed/t/d/h"
  seq 1 3000 > "$seed/t/d/numbers"
  case "$target" in
    tar_walk|zip_index)
      # The first byte picks the walk's read size, or the ZIP's volume cut.
      for format in gnu posix ustar; do
        (cd "$seed/t" && tar --format=$format -cf - .) | { printf '\001'; cat; } > "$corpus/seed-$format"
      done
      ;;
  esac
  case "$target" in
    zip_index)
      # Plain and ZIP64, whole in one volume (split sets need 64 KiB parts).
      (cd "$seed/t" && zip -q -r ../plain.zip . && zip -q -fz -r ../wide.zip .)
      for zip in plain wide; do { printf '\000'; cat "$seed/$zip.zip"; } > "$corpus/seed-$zip"; done
      ;;
    xz_index)
      (cd "$seed/t" && tar -cf ../t.tar .)
      xz -c "$seed/t.tar" > "$corpus/seed-crc64"
      xz -c --check=crc32 --block-size=2048 "$seed/t.tar" > "$corpus/seed-blocks"
      xz -c --check=none --x86 --lzma2=preset=1 "$seed/t.tar" > "$corpus/seed-bcj"
      xz -c --check=sha256 --delta=dist=4 --lzma2 "$seed/t/a" > "$corpus/seed-delta"
      { cat "$corpus/seed-crc64"; printf '\000\000\000\000'; xz -c "$seed/t/a"; } > "$corpus/seed-streams"
      ;;
    zstd_frames)
      (cd "$seed/t" && tar -cf ../t.tar .)
      zstd -q -c "$seed/t.tar" > "$corpus/seed-sized"
      zstd -q -c --no-check < "$seed/t.tar" > "$corpus/seed-streamed"
      zstd -q -c -B1024 "$seed/t.tar" > "$corpus/seed-jobs"
      # A skippable frame of 3 bytes ahead of two frames.
      { printf '\120\052\115\030\003\000\000\000abc'; zstd -q -c "$seed/t/a"; zstd -q -c "$seed/t/a"; } \
        > "$corpus/seed-frames"
      ;;
    sevenz_header)
      # Plain, compressed and encrypted headers; the first byte picks the volume cut.
      : > "$seed/t/d/e"
      n=0
      for switches in "-mhc=off -m0=Copy" "-m0=LZMA2" "-m0=PPMd -ms=off" "-mf=BCJ2" "-ppw -mhe=on" "-m0=BZip2 -mhc=off"; do
        n=$((n + 1))
        (cd "$seed/t" && 7z a -bd $switches "$seed/s$n.7z" a d >/dev/null)
        { printf '\001'; cat "$seed/s$n.7z"; } > "$corpus/seed-$n"
      done
      ;;
    rar_headers)
      # The ready-made RAR archives small enough for the input limit.
      for rar in "$root"/../shared/fixtures/rar/*.rar; do
        [ -f "$rar" ] && [ "$(stat -c %s "$rar")" -lt 60000 ] || continue
        { printf '\001'; cat "$rar"; } > "$corpus/seed-$(basename "$rar")"
      done
      ;;
    *)
      "$out/fuzz/fuzz_seeds" "$target" "$corpus"
      ;;
  esac
fi

mkdir -p "$out/artifacts"
TMPDIR="$work/tmp" "$out/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$out/artifacts/$target-" -print_final_stats=1 "$corpus"
