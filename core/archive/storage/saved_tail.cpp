/*
 * Reads the saved end of the archive from two places that together form one range: a tail file for
 * the first bytes and memory for the rest. TailFile::open reads the file once and records a CRC-32
 * for each block; later reads compare against these, so a block that changed since then is
 * reported as damage. read_saved_tail splits a request between file and memory, and the other
 * helpers build on the same layout. The opened file is shared and constant, while each reader
 * brings its own TailBlock as a cache.
 */
#include "core/archive/storage/saved_tail.h"

#include <fmt/format.h>
#include <libdeflate.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>

namespace vantrel {
namespace {

uint32_t crc_of(uint32_t crc, std::span<const std::byte> bytes) {
    return static_cast<uint32_t>(libdeflate_crc32(crc, bytes.data(), bytes.size()));
}

}  // namespace

Result<std::shared_ptr<const TailFile>> TailFile::open(const std::filesystem::path& path) {
    platform::File file = VT_TRY(platform::File::open_regular(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::shared_ptr<TailFile> tail(new TailFile(path, std::move(file)));
    // A piece must be a multiple of the block size: 1 MiB holds exactly 16 blocks of 64 KiB, so
    // the CRCs line up with the file's blocks and only the last block can be short.
    std::vector<std::byte> piece(1 << 20);
    for (;;) {
        const size_t got = VT_TRY(tail->file_.read_full_at(tail->size_, piece));
        const auto bytes = std::span<const std::byte>(piece).first(got);
        tail->crc_ = crc_of(tail->crc_, bytes);
        for (size_t at = 0; at < got; at += tail_block_size)
            tail->block_crcs_.push_back(crc_of(0, bytes.subspan(at, std::min(tail_block_size, got - at))));
        tail->size_ += got;
        // A short read marks the end of the file. A file of exactly 1 MiB therefore takes a second
        // read, which returns nothing.
        if (got < piece.size()) return std::shared_ptr<const TailFile>(std::move(tail));
    }
}

// `out` must have the block's exact length, since the stored CRC covers the whole block.
Status TailFile::read_block(uint64_t index, std::span<std::byte> out) const {
    const size_t got = VT_TRY_CONTEXT(file_.read_full_at(index * tail_block_size, out),
                                      fmt::format("reading {}", path_.string()));
    if (got != out.size() || crc_of(0, out) != block_crcs_[index])
        return damaged(format_error("{} does not match its journal", path_.string()));
    return {};
}

Status TailFile::read_at(uint64_t offset, std::span<std::byte> out, TailBlock& block) const {
    // Compares by subtraction because offset plus size could overflow.
    if (offset > size_ || out.size() > size_ - offset)
        return damaged(format_error("{} does not hold the bytes asked of it", path_.string()));
    while (!out.empty()) {
        const uint64_t index = offset / tail_block_size;
        const size_t within = static_cast<size_t>(offset % tail_block_size);
        // The last block may be short: a file of 150000 bytes has two blocks of 65536 and one of
        // 18928.
        const size_t length = static_cast<size_t>(std::min<uint64_t>(tail_block_size, size_ - index * tail_block_size));
        const size_t take = std::min(length - within, out.size());
        if (within == 0 && take == length) {
            VT_TRY(read_block(index, out.first(length)));
        } else {
            if (block.index != index) {
                // The cache is marked empty before the read, because a failed read may leave
                // unchecked bytes in it that a later call would otherwise take for a valid block.
                // The index alone identifies the content, so a TailBlock must not be moved between
                // different files.
                block.index = std::numeric_limits<uint64_t>::max();
                block.bytes.resize(tail_block_size);
                VT_TRY(read_block(index, std::span(block.bytes).first(length)));
                block.index = index;
            }
            std::memcpy(out.data(), block.bytes.data() + within, take);
        }
        out = out.subspan(take);
        offset += take;
    }
    return {};
}

Status read_saved_tail(const SavedTail& tail, uint64_t position, std::span<std::byte> out, TailBlock& block) {
    if (position < tail.start || position - tail.start > tail.size() || out.size() > tail.end() - position)
        return error_msg_static("the saved tail does not hold the bytes asked of it");
    uint64_t at = position - tail.start;
    // With start 1000 and 100 bytes in the file, a request for 50 bytes at 1080 takes 20 from the
    // file and 30 from the front of the memory part.
    if (at < tail.from_file) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(out.size(), tail.from_file - at));
        VT_TRY(tail.file->read_at(at, out.first(take), block));
        out = out.subspan(take);
        at += take;
    }
    // When the request ended inside the file part, `at` can still be below from_file and the
    // subtraction would wrap, so the copy is skipped.
    if (!out.empty()) std::memcpy(out.data(), tail.bytes.data() + (at - tail.from_file), out.size());
    return {};
}

Result<std::vector<std::byte>> saved_tail_bytes(const SavedTail& tail) {
    std::vector<std::byte> bytes(static_cast<size_t>(tail.size()));
    TailBlock block;
    VT_TRY(read_saved_tail(tail, tail.start, bytes, block));
    return bytes;
}

SavedTail saved_tail_prefix(const SavedTail& tail, uint64_t length) {
    SavedTail prefix;
    prefix.start = tail.start;
    prefix.file = tail.file;
    // The file part is used up first: with 100 bytes in the file, length 120 keeps 100 there and
    // copies 20 from memory, while length 60 keeps 60 and copies none.
    prefix.from_file = std::min(length, tail.from_file);
    const uint64_t in_memory = std::min<uint64_t>(length - prefix.from_file, tail.bytes.size());
    prefix.bytes.assign(tail.bytes.begin(), tail.bytes.begin() + static_cast<ptrdiff_t>(in_memory));
    return prefix;
}

}  // namespace vantrel
