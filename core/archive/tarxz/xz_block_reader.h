// Decodes the blocks of one xz stream, one after another, each from its own
// start with its own decoder chain, and verifies each block's check before
// its last byte counts as delivered. A read never returns bytes of two
// blocks, so every block boundary is seen by the caller.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tarxz/planned_unit_checks.h"
#include "core/archive/tarxz/xz_stream.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

class XzBlockReader {
public:
    // Starts between blocks, before block `first`, and ends before block
    // `end` (the stream's end by default). A stream whose blocks carry no
    // check is held to `checks` at each block's end, where given.
    XzBlockReader(const XzStream& stream, const VolumeSet& set, uint64_t first, uint64_t end = UINT64_MAX,
                  PlannedUnitChecks* checks = nullptr);
    ~XzBlockReader();
    XzBlockReader(XzBlockReader&&) noexcept;
    XzBlockReader& operator=(XzBlockReader&&) noexcept;

    // Decoded bytes of the current block; 0 once the last block is done.
    Result<size_t> read(std::span<std::byte> out);

    // The block being decoded, or the next one between blocks.
    uint64_t index() const { return index_; }
    bool decoding() const { return decoder_ != nullptr; }
    bool finished() const { return finished_; }
    // Where the block being decoded, or the next one, starts; none once finished.
    std::optional<uint64_t> block_start() const;

private:
    struct Decoder;

    Status open_block();
    Result<size_t> decode(std::span<std::byte> out);
    Status verify_check();
    const XzBlock& block() const { return blocks_[index_ - first_]; }

    std::vector<XzBlock> blocks_;  // blocks first_ to the end
    uint64_t first_ = 0;
    XzCheck check_;
    VolumeReader reader_;
    PlannedUnitChecks* checks_ = nullptr;
    std::unique_ptr<Decoder> decoder_;
    uint64_t index_ = 0;
    uint64_t remaining_ = 0;
    uint64_t running_check_ = 0;  // the block's check, or its CRC-32 for `checks_`
    bool finished_ = false;
};

}  // namespace vantrel
