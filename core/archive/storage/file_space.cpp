/*
 * Does the space accounting for single files on top of the platform calls. Releases are rounded
 * inward to whole units, so bytes outside the requested range are never dropped. The unit comes
 * from the file system's block size, with a fallback and a lower bound shared by
 * release_file_range and release_unit.
 */
#include "core/archive/storage/file_space.h"

#include "platform/fs.h"

#include <fmt/format.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace vantrel {
namespace {

constexpr uint64_t kUnknownUnit = 65536;
constexpr uint64_t kSmallestUnit = 4096;

// Sixteen file-system blocks: releases free whole allocation units.
uint64_t unit_from_block(const Result<uint64_t>& block) {
    if (!block || *block == 0) return kUnknownUnit;
    return *block * 16;
}

}  // namespace

Result<bool> release_file_range(platform::File& file, uint64_t offset, uint64_t length) {
    uint64_t unit = std::max(unit_from_block(file.fs_block_size()), kSmallestUnit);
    // Rounding the offset up below would wrap for offsets this close to the maximum.
    if (offset > std::numeric_limits<uint64_t>::max() - unit) return true;  // no whole unit can follow
    // With a unit of 65536, offset 100000 and length 200000, the start rounds up to 131072 and the
    // end rounds down from 300000 to 262144, so 131072 bytes are released.
    uint64_t first = (offset + unit - 1) / unit * unit;
    uint64_t end = length > std::numeric_limits<uint64_t>::max() - offset ? std::numeric_limits<uint64_t>::max()
                                                                           : offset + length;
    uint64_t last = end / unit * unit;
    if (first >= last) return true;
    constexpr uint64_t kMaxOff = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // File offsets are signed 64-bit values, so larger ones cannot be passed on.
    if (first > kMaxOff || last > kMaxOff) return io_error(EINVAL);
    Status punched = file.punch_hole(first, last - first);
    if (!punched) {
        if (punched.error().sys_code() == EOPNOTSUPP) return false;
        return std::move(punched).error();
    }
    return true;
}

uint64_t release_unit(const std::filesystem::path& path) {
    return std::max(unit_from_block(platform::block_size(path)), kSmallestUnit);
}

Status truncate_file(platform::File& file, uint64_t length) { return file.truncate(length); }

Result<uint64_t> allocated_size(const std::filesystem::path& path) {
    struct stat st = VT_TRY(platform::stat_path(path));
    // st_blocks counts 512-byte units whatever the file system's block size, so punched holes
    // lower the result while the file's length stays the same.
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

std::optional<std::string> volume_root(const std::filesystem::path& path) {
    auto canonical = platform::canonical_path(path);
    if (!canonical) return std::nullopt;
    auto st = platform::stat_path(*canonical);
    if (!st) return std::nullopt;
    return fmt::format("dev:{}:{}", major(st->st_dev), minor(st->st_dev));
}

Status write_at_synced(platform::File& file, uint64_t offset, std::span<const std::byte> bytes) {
    VT_TRY(file.write_all_at(offset, bytes));
    return file.sync();
}

}  // namespace vantrel
