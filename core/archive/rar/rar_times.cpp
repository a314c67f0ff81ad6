#include "core/archive/rar/rar_times.h"

#include "core/archive/rar/rar_bytes.h"
#include "core/archive/zip/zip_entry_attributes.h"

namespace vantrel {
namespace {

constexpr uint64_t filetime_limit = uint64_t{1} << 63;

// RAR 4 extended time: four bits per time, the modification time's highest.
constexpr unsigned ext_time_present = 0x8;
constexpr unsigned ext_time_odd_second = 0x4;
constexpr unsigned ext_time_fraction_bytes = 0x3;

// RAR 5 file time record flags.
constexpr uint64_t record_unix_format = 0x0001;
constexpr uint64_t record_has_mtime = 0x0002;
constexpr uint64_t record_has_ctime = 0x0004;
constexpr uint64_t record_has_atime = 0x0008;
constexpr uint64_t record_unix_nanoseconds = 0x0010;

std::optional<FileTime> below_limit(uint64_t ticks) {
    if (ticks == 0 || ticks >= filetime_limit) return std::nullopt;
    return FileTime::from_ticks(ticks);
}

}  // namespace

Result<std::optional<FileTime>> rar4_modified(uint32_t dos_date_time,
                                              std::optional<std::span<const uint8_t>> ext_time) {
    uint64_t refinement = 0;
    if (ext_time) {
        RarCursor cursor(*ext_time);
        const unsigned mode = VT_TRY(cursor.u16()) >> 12;
        if (mode & ext_time_present) {
            // DOS times keep even seconds; the area adds the odd one and the
            // fraction's most significant bytes, in 100 ns units.
            const unsigned count = mode & ext_time_fraction_bytes;
            auto bytes = VT_TRY(cursor.take(count));
            for (unsigned i = 0; i < count; ++i) refinement |= uint64_t{bytes[i]} << (8 * (3 - count + i));
            if (mode & ext_time_odd_second) refinement += filetime_ticks_per_second;
        }
    }
    auto base = dos_time_to_filetime(static_cast<uint16_t>(dos_date_time >> 16),
                                     static_cast<uint16_t>(dos_date_time & 0xFFFF));
    if (!base) return std::optional<FileTime>();
    return below_limit(*base + refinement);
}

Result<std::optional<FileTime>> rar5_record_modified(std::span<const uint8_t> record) {
    RarCursor cursor(record);
    const uint64_t flags = VT_TRY(cursor.vint());
    const bool unix_format = flags & record_unix_format;
    auto read_time = [&]() -> Result<uint64_t> {
        if (unix_format) return uint64_t{VT_TRY(cursor.u32())};
        const uint64_t low = VT_TRY(cursor.u32());
        return low | (uint64_t{VT_TRY(cursor.u32())} << 32);
    };
    std::optional<uint64_t> mtime;
    if (flags & record_has_mtime) mtime = VT_TRY(read_time());
    if (flags & record_has_ctime) VT_TRY(read_time());
    if (flags & record_has_atime) VT_TRY(read_time());
    if (!mtime) return std::optional<FileTime>();
    if (!unix_format) return below_limit(*mtime);

    uint64_t ticks = *mtime * filetime_ticks_per_second + filetime_unix_epoch;
    if (flags & record_unix_nanoseconds) {
        const uint32_t nanoseconds = VT_TRY(cursor.u32());
        if (nanoseconds < 1'000'000'000) ticks += nanoseconds / 100;
    }
    return below_limit(ticks);
}

}  // namespace vantrel
