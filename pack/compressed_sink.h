// The compression layer between the tar builder and the archive file: one
// gzip member or one zstd frame over the whole tar stream.
#pragma once

#include "core/result.h"
#include "pack/archive_file.h"
#include "pack/coder_watch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace vantrel {

class CompressedSink {
public:
    virtual ~CompressedSink() = default;
    virtual Status write(std::span<const std::byte> bytes) = 0;
    // Ends the member or frame and writes its rest to the file; `waiting`
    // runs now and then while the coders finish what they hold.
    virtual Status finish(const std::function<void()>& waiting = {}) = 0;
    // Bytes handed to write, and those of them the coders have finished.
    virtual uint64_t accepted() const = 0;
    virtual uint64_t coded() const = 0;
};

// The coders check `watch` for a stop at least once per MiB of input.
// A gzip member at deflate `level` (0-9) with no name, mtime 0 and OS byte
// 255, so equal inputs give equal bytes.
Result<std::unique_ptr<CompressedSink>> gzip_sink(ArchiveFile& out, int level, CoderWatch watch = {});
// One zstd frame at `level`, without checksum, coded by zstd's workers.
Result<std::unique_ptr<CompressedSink>> zstd_sink(ArchiveFile& out, int level, CoderWatch watch = {});

}  // namespace vantrel
