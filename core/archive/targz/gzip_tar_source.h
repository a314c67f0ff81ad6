// The gzip decode under the tar.gz walk: the decompressed bytes, and the
// resume point the decoder gives right after the last read. It runs either on
// the walk's own thread or on a thread of its own ahead of the walk; points
// taken either way are the decoder's own at that place.
#pragma once

#include "core/archive/tar/tar_walk.h"
#include "core/archive/targz/gzip_stream.h"
#include "core/result.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vantrel {

class GzipSegmentPoints;

class GzipTarSource : public TarDecompressor {
public:
    // The point right after the last read; none where it cannot be taken.
    virtual Result<std::optional<DeflatePoint>> point() const = 0;
    // The archive byte holding that point's first bit.
    virtual std::optional<uint64_t> resume_offset() const = 0;
};

// Decodes on the caller's thread; every block boundary a read stops at is a point.
std::unique_ptr<GzipTarSource> decode_gzip_here(GzipReader gzip);

// Decodes on a thread of its own, at most a few MiB ahead of the reader, so
// inflating overlaps what the reader does with the bytes. Reads end at a
// point only where every byte before it passed a check: at the points
// planning kept after `first` (`points`), each compared with the decoder's
// own there, else at member starts, after a member's trailer. A decode
// failure comes at the read where the decode on the caller's thread would
// give it.
std::unique_ptr<GzipTarSource> decode_gzip_ahead(GzipReader gzip, std::shared_ptr<const GzipSegmentPoints> points,
                                                 size_t first);

}  // namespace vantrel
