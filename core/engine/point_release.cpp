/*
 * Frees committed archive bytes, moving the start forward after each success.
 */
#include "core/engine/point_release.h"

#include "core/archive/storage/archive_space.h"

namespace vantrel {

Result<bool> PointRelease::release_before(VolumeSet& volumes, uint64_t end) {
    if (!releasing_) return false;
    bool released = VT_TRY_CONTEXT(release_archive_range(volumes, start_, end), "freeing extracted archive bytes");
    if (!released) {
        releasing_ = false;
        return false;
    }
    // With units of 4096, an end of 10000 makes the next release start at 5904.
    if (end > start_ + unit_size_) start_ = end - unit_size_;
    return true;
}

}  // namespace vantrel
