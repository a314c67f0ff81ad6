// The saved copy of the archive's end (its index region), kept while the
// archive itself is released. A resumed run leaves it in its tail file and
// reads it there a block at a time, so it holds no more of it than a first
// run does: each block is checked against the CRC-32 taken when the file was
// checked against its journal, so a file changed since reads as damage,
// never as other bytes or zeros.
#pragma once

#include "core/result.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

// Blocks of a tail file, each checked whole when it is read.
inline constexpr size_t tail_block_size = 64 << 10;

// The block of a tail file one reader holds, so small reads in a row read the file once.
struct TailBlock {
    uint64_t index = std::numeric_limits<uint64_t>::max();
    std::vector<std::byte> bytes;
};

// A tail file opened and read through once; shared by every reader of a run.
class TailFile {
public:
    // Reads the file through, a MiB at a time, for its length, CRC-32 and
    // block CRC-32s. A link at the path is refused.
    static Result<std::shared_ptr<const TailFile>> open(const std::filesystem::path& path);

    uint64_t size() const { return size_; }
    uint32_t crc32() const { return crc_; }

    // Fills `out` from `offset` of the file, whole blocks straight into it,
    // the rest through `block`.
    Status read_at(uint64_t offset, std::span<std::byte> out, TailBlock& block) const;

private:
    TailFile(std::filesystem::path path, platform::File file) : path_(std::move(path)), file_(std::move(file)) {}
    Status read_block(uint64_t index, std::span<std::byte> out) const;

    std::filesystem::path path_;
    platform::File file_;
    uint64_t size_ = 0;
    uint32_t crc_ = 0;
    std::vector<uint32_t> block_crcs_;
};

struct SavedTail {
    std::vector<std::byte> bytes;  // held in memory, after the file's bytes
    uint64_t start = 0;            // offset of the tail's first byte in the joined stream
    // When set, the tail's first `from_file` bytes are the file's first bytes.
    std::shared_ptr<const TailFile> file;
    uint64_t from_file = 0;

    uint64_t size() const { return from_file + bytes.size(); }
    uint64_t end() const { return start + size(); }
};

// Fills `out` with the tail's bytes from `position` in the joined stream;
// all of `out` must lie inside the tail.
Status read_saved_tail(const SavedTail& tail, uint64_t position, std::span<std::byte> out, TailBlock& block);
// The whole tail in memory.
Result<std::vector<std::byte>> saved_tail_bytes(const SavedTail& tail);
// The tail's first `length` bytes (at most its size), sharing its file.
SavedTail saved_tail_prefix(const SavedTail& tail, uint64_t length);

}  // namespace vantrel
