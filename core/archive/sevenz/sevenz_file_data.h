// A file's bytes out of a 7z block's decoded stream, checked against the
// file's CRC-32.
#pragma once

#include "core/archive/codecs/byte_source.h"
#include "core/archive/format.h"
#include "core/archive/sevenz/sevenz_header.h"
#include "core/error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vantrel {

uint32_t sevenz_crc_update(uint32_t crc, std::span<const std::byte> bytes);
EngineError sevenz_crc_mismatch();

// The CRC-32 of a block's whole output where it checks files of the block
// (a single file takes it as its own): none where the block records none.
std::optional<uint32_t> sevenz_block_crc(const SevenZipFolder& folder);
// The mismatch of block `block`'s CRC-32, which names the block rather than
// the file that happened to be last.
EngineError sevenz_block_crc_mismatch(size_t block, size_t files);

// `size` bytes of `block`; the CRC-32, when one is recorded, is checked on the
// read that delivers the last byte.
class SevenZipFileReader final : public ByteReader {
public:
    SevenZipFileReader(ByteSource& block, uint64_t size, std::optional<uint32_t> crc)
        : block_(block), left_(size), crc_(crc) {}
    Result<size_t> read(std::span<std::byte> buf) override;
    uint64_t left() const { return left_; }
    uint32_t crc() const { return running_; }  // of the bytes read so far

private:
    ByteSource& block_;
    uint64_t left_;
    std::optional<uint32_t> crc_;
    uint32_t running_ = 0;
};

// Reads what the sink left of a file, so the next file starts at its first byte.
Status drain(SevenZipFileReader& reader);

}  // namespace vantrel
