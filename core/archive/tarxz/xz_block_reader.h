// Decodes the blocks of one xz stream, one after another, each from its own
// start with its own decoder chain, and verifies each block's check before
// its last byte counts as delivered. A read never returns bytes of two
// blocks, so every block boundary is seen by the caller.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tarxz/xz_stream.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

class XzBlockReader {
public:
    // Starts between blocks, before block `first`.
    XzBlockReader(const XzStream& stream, const VolumeSet& set, uint64_t first);
    ~XzBlockReader();
    XzBlockReader(XzBlockReader&&) noexcept;
    XzBlockReader& operator=(XzBlockReader&&) noexcept;

    // Decoded bytes of the current block; 0 once the last block is done.
    Result<size_t> read(std::span<std::byte> out);

    // The block being decoded, or the next one between blocks.
    uint64_t index() const { return index_; }
    bool decoding() const { return decoder_ != nullptr; }
    bool finished() const { return finished_; }
    const std::vector<XzBlock>& blocks() const { return blocks_; }

private:
    struct Decoder;

    Status open_block();
    Result<size_t> decode(std::span<std::byte> out);
    Status verify_check();

    std::vector<XzBlock> blocks_;
    XzCheck check_;
    VolumeReader reader_;
    std::unique_ptr<Decoder> decoder_;
    uint64_t index_ = 0;
    uint64_t remaining_ = 0;
    uint64_t running_check_ = 0;
    bool finished_ = false;
};

}  // namespace vantrel
