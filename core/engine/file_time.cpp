#include "core/engine/file_time.h"

#include <cstdint>

namespace vantrel {

namespace {
constexpr int64_t unix_epoch_ticks = 116444736000000000;
constexpr int64_t ticks_per_second = 10000000;
}  // namespace

FolderTime unix_time_of(FileTime time) {
    const auto t = static_cast<int64_t>(time.ticks());
    if (t >= unix_epoch_ticks) {
        int64_t d = t - unix_epoch_ticks;
        return {d / ticks_per_second, static_cast<uint32_t>((d % ticks_per_second) * 100)};
    }
    int64_t d = unix_epoch_ticks - t;
    int64_t s = d / ticks_per_second;
    int64_t r = d % ticks_per_second;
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

}  // namespace vantrel
