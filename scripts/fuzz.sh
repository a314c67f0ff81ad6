#!/bin/sh
# Builds a libFuzzer target of tests/fuzz with clang and runs it.
#   scripts/fuzz.sh [target] [seconds]     (default: tar_walk for 60 seconds)
# The binary and its corpus go to build-fuzz/ under the project root.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-tar_walk}
seconds=${2:-60}
out="$root/build-fuzz"
mkdir -p "$out/corpus-$target"

case "$target" in
  tar_walk)
    sources="core/error.cpp core/utf8.cpp core/archive/entry_paths.cpp core/archive/zip/cp437.cpp
             core/archive/tar/tar_header.cpp core/archive/tar/tar_walk.cpp core/archive/tar/tar_plan.cpp
             core/archive/tar/plain_tar.cpp core/archive/tar/tar_entry_stream.cpp
             core/archive/storage/volume_reader.cpp core/archive/storage/volume_set.cpp
             core/archive/storage/volume_names.cpp platform/file.cpp platform/fs.cpp platform/fault.cpp"
    libs="-lfmt"
    ;;
  zip_index)
    # The ZIP reader with its entry decoders, which the planned format holds.
    sources="$(cd "$root" && ls core/archive/zip/*.cpp core/archive/crypto/*.cpp | grep -v sevenz) core/error.cpp core/utf8.cpp
             core/archive/entry_paths.cpp core/archive/codecs/deflate64.cpp core/archive/codecs/ppmd7.cpp
             core/archive/targz/deflate_decoder.cpp
             core/archive/storage/volume_reader.cpp core/archive/storage/volume_set.cpp
             core/archive/storage/volume_names.cpp platform/file.cpp platform/fs.cpp platform/fault.cpp"
    libs="-lfmt -lz -lbz2 -llzma -lzstd -ldeflate -larchive -lcrypto"
    ;;
  sevenz_header)
    sources="$(cd "$root" && ls core/archive/sevenz/*.cpp core/archive/codecs/*.cpp) core/archive/sevenz_offsets.cpp
             core/archive/crypto/sevenz_aes.cpp core/archive/crypto/key_cache.cpp core/archive/crypto/openssl_support.cpp
             core/error.cpp core/utf8.cpp core/archive/entry_paths.cpp
             core/archive/storage/volume_reader.cpp core/archive/storage/volume_set.cpp
             core/archive/storage/volume_names.cpp platform/file.cpp platform/fs.cpp platform/fault.cpp"
    libs="-lfmt -llzma -lz -lbz2 -lzstd -lbrotlidec -llz4 -lcrypto -licuuc"
    ;;
  *)
    echo "unknown fuzz target: $target" >&2
    exit 2
    ;;
esac

cd "$root"
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" -o "$out/${target}_fuzz" "tests/fuzz/${target}_fuzz.cpp" $sources $libs

# 7z seeds: small archives with plain, compressed and encrypted headers.
if [ "$target" = sevenz_header ] && command -v 7z >/dev/null 2>&1 && [ -z "$(ls -A "$out/corpus-$target")" ]; then
  seed=$(mktemp -d)
  mkdir -p "$seed/t/d"
  printf 'hello' > "$seed/t/a"
  : > "$seed/t/d/e"
  n=0
  for switches in "-mhc=off -m0=Copy" "-m0=LZMA2" "-m0=PPMd -ms=off" "-mf=BCJ2" "-ppw -mhe=on" "-m0=BZip2 -mhc=off"; do
    n=$((n + 1))
    (cd "$seed/t" && 7z a -bd $switches "$seed/s$n.7z" a d >/dev/null)
    { printf '\001'; cat "$seed/s$n.7z"; } > "$out/corpus-$target/seed-$n"
  done
  rm -rf "$seed"
fi

# A few real archives as seeds, when tar is at hand.
if command -v tar >/dev/null 2>&1 && [ -z "$(ls -A "$out/corpus-$target")" ]; then
  seed=$(mktemp -d)
  mkdir -p "$seed/t/d"
  printf 'hello' > "$seed/t/a"
  ln -s a "$seed/t/l"
  ln "$seed/t/a" "$seed/t/d/h"
  for format in gnu posix ustar; do
    (cd "$seed/t" && tar --format=$format -cf - . ) | { printf '\001'; cat; } > "$out/corpus-$target/seed-$format"
  done
  # ZIP seeds, plain and ZIP64, behind a volume selector byte (split sets need
  # 64 KiB parts, more than an input may hold).
  if [ "$target" = zip_index ] && command -v zip >/dev/null 2>&1; then
    (cd "$seed/t" && zip -q -r ../plain.zip . && zip -q -fz -r ../wide.zip .)
    for zip in plain wide; do { printf '\000'; cat "$seed/$zip.zip"; } > "$out/corpus-$target/seed-$zip"; done
  fi
  rm -rf "$seed"
fi

"$out/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$out/corpus-$target"
