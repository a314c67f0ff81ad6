#include "core/archive/sevenz/sevenz_file_data.h"

#include <fmt/format.h>
#include <zlib.h>

#include <vector>

namespace vantrel {

uint32_t sevenz_crc_update(uint32_t crc, std::span<const std::byte> bytes) {
    return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

EngineError sevenz_crc_mismatch() { return damaged(error_msg_static("the data is damaged (CRC-32 mismatch)")); }

std::optional<uint32_t> sevenz_block_crc(const SevenZipFolder& folder) {
    if (folder.unpack_streams == 1) return std::nullopt;
    return folder.crc;
}

EngineError sevenz_block_crc_mismatch(size_t block, size_t files) {
    return sevenz_crc_mismatch().add_context(fmt::format("checking 7z block {} ({} files)", block + 1, files));
}

Result<size_t> SevenZipFileReader::read(std::span<std::byte> buf) {
    if (left_ == 0 || buf.empty()) return size_t{0};
    if (buf.size() > left_) buf = buf.first(static_cast<size_t>(left_));
    size_t n = VT_TRY(block_.read(buf));
    if (n == 0) return damaged(error_msg_static("the block's data ends before this file's end"));
    left_ -= n;
    running_ = sevenz_crc_update(running_, buf.first(n));
    if (left_ == 0 && crc_ && running_ != *crc_) return sevenz_crc_mismatch();
    return n;
}

Status drain(SevenZipFileReader& reader) {
    std::vector<std::byte> scratch;
    while (reader.left() != 0) {
        if (scratch.empty()) scratch.resize(size_t{1} << 20);
        VT_TRY(reader.read(scratch));
    }
    return ok_status();
}

}  // namespace vantrel
