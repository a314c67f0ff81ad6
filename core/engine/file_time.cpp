/*
 * Converts between FILETIME ticks and Unix seconds with nanoseconds by shifting the epoch and
 * rescaling 100 ns ticks.
 */
#include "core/engine/file_time.h"

#include <cstdint>

namespace vantrel {

FolderTime unix_time_of(FileTime time) {
    const auto t = static_cast<int64_t>(time.ticks());
    if (t >= filetime_unix_epoch) {
        int64_t d = t - filetime_unix_epoch;
        return {d / filetime_ticks_per_second, static_cast<uint32_t>((d % filetime_ticks_per_second) * 100)};
    }
    // Before 1970 the distance is taken as positive, then a partial second is borrowed so the
    // nanoseconds count forward: one tick before the epoch gives d = 1, s = 0, r = 1, so {-1,
    // 999999900}. A whole second returns early, or the nanoseconds would reach 1000000000.
    int64_t d = filetime_unix_epoch - t;
    int64_t s = d / filetime_ticks_per_second;
    int64_t r = d % filetime_ticks_per_second;
    if (r == 0) return {-s, 0};
    return {-s - 1, static_cast<uint32_t>(1000000000 - r * 100)};
}

struct timespec timespec_of(FileTime time) {
    FolderTime t = unix_time_of(time);
    struct timespec out {};
    out.tv_sec = static_cast<time_t>(t.seconds);
    out.tv_nsec = static_cast<long>(t.nanoseconds);
    return out;
}

FileTime file_time_of(const struct timespec& time) {
    const int64_t ticks = static_cast<int64_t>(time.tv_sec) * filetime_ticks_per_second + time.tv_nsec / 100 +
                          filetime_unix_epoch;
    return FileTime::from_ticks(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

}  // namespace vantrel
