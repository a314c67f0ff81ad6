#include "core/archive/tarbz2/bzip2_head.h"

#include "core/out_of_memory.h"

#include <libdeflate.h>

namespace vantrel {

void Bzip2HeadBlocks::keep(uint64_t start, uint64_t stop, uint8_t level, uint32_t crc,
                           std::span<const std::byte> out) {
    std::lock_guard lock(mutex_);
    if (full_) return;
    // Blocks follow each other: another walk's blocks are not kept.
    if (!blocks_.empty() && blocks_.back().stop != start) full_ = true;
    if (bytes_ + out.size() > max_bytes) full_ = true;
    if (full_) return;
    try {
        allocation_fault_point();
        blocks_.push_back(Block{start, stop, level, crc, std::vector<std::byte>(out.begin(), out.end())});
    } catch (const std::bad_alloc&) {
        // Keeping only saves a decode: without the memory, the extraction decodes these blocks again.
        full_ = true;
        return;
    }
    bytes_ += out.size();
}

bool Bzip2HeadBlocks::full() const {
    std::lock_guard lock(mutex_);
    return full_;
}

std::optional<uint64_t> Bzip2HeadBlocks::begin() const {
    std::lock_guard lock(mutex_);
    if (blocks_.empty()) return std::nullopt;
    return blocks_.front().start;
}

std::optional<uint64_t> Bzip2HeadBlocks::end() const {
    std::lock_guard lock(mutex_);
    if (blocks_.empty()) return std::nullopt;
    return blocks_.back().stop;
}

std::optional<Bzip2HeadBlocks::Block> Bzip2HeadBlocks::take(uint64_t start) {
    std::lock_guard lock(mutex_);
    // The walk goes forward: blocks before the one asked for are of no more use.
    while (!blocks_.empty() && blocks_.front().start < start) {
        bytes_ -= blocks_.front().out.size();
        blocks_.pop_front();
    }
    if (blocks_.empty() || blocks_.front().start != start) return std::nullopt;
    Block block = std::move(blocks_.front());
    blocks_.pop_front();
    bytes_ -= block.out.size();
    return block;
}

uint32_t bzip2_block_bytes_crc(std::span<const uint8_t> bytes, uint64_t base, uint64_t start, uint64_t stop) {
    const uint64_t first = start / 8;
    const uint64_t last = (stop + 7) / 8;
    return static_cast<uint32_t>(
        libdeflate_crc32(0, bytes.data() + (first - base), static_cast<size_t>(last - first)));
}

}  // namespace vantrel
