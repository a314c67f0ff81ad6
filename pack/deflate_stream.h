// One zlib deflate stream whose output goes to a sink in 8 KiB pieces:
// raw for ZIP entries, gzip-wrapped for tar.gz.
#pragma once

#include "core/result.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <functional>
#include <span>

namespace vantrel {

class DeflateStream {
public:
    using Sink = std::function<Status(std::span<std::byte>)>;

    DeflateStream() = default;
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    ~DeflateStream();

    // `window_bits` as deflateInit2 takes them; `gzip` (kept by the caller
    // while the stream lives) selects a gzip member with that header.
    Status start(int level, int window_bits, gz_header* gzip = nullptr);
    // Primes a raw stream with the data before its first input.
    Status set_dictionary(std::span<const std::byte> dictionary);
    Status write(std::span<const std::byte> in, const Sink& sink) { return run(in, Z_NO_FLUSH, sink); }
    Status finish(const Sink& sink) { return run({}, Z_FINISH, sink); }
    // Compresses `in` and flushes with `flush` (Z_SYNC_FLUSH ends on a byte boundary).
    Status run(std::span<const std::byte> in, int flush, const Sink& sink);

private:
    z_stream stream_{};
    bool started_ = false;
    std::array<std::byte, 8192> buffer_{};
};

}  // namespace vantrel
