// The compression layer between the tar builder and the archive file: one
// gzip member or one zstd frame over the whole tar stream.
#pragma once

#include "core/result.h"
#include "pack/archive_file.h"

#include <cstdint>
#include <memory>
#include <span>

namespace vantrel {

class CompressedSink {
public:
    virtual ~CompressedSink() = default;
    virtual Status write(std::span<const std::byte> bytes) = 0;
    // Ends the member or frame and writes its rest to the file.
    virtual Status finish() = 0;
};

// A gzip member at deflate `level` (0-9) with no name, mtime 0 and OS byte
// 255, so equal inputs give equal bytes.
Result<std::unique_ptr<CompressedSink>> gzip_sink(ArchiveFile& out, int level);
// One zstd frame at `level`, without checksum or workers.
Result<std::unique_ptr<CompressedSink>> zstd_sink(ArchiveFile& out, int level);

}  // namespace vantrel
