// Releasing the archive bytes a committed resume point leaves behind, in
// whole units, never reaching back before where the run began.
#pragma once

#include "core/archive/storage/sparse_probe.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstdint>

namespace vantrel {

class PointRelease {
public:
    // Releases from `start` on when the output shares the archive's drive
    // and the probe found that drive frees released ranges.
    PointRelease(const SparseProbe& probe, bool same_volume, uint64_t start)
        : releasing_(same_volume && probe.releases), unit_size_(probe.unit_size), start_(start) {}

    bool releasing() const { return releasing_; }

    // Call only after the journal commits the point at `end`. Releases what
    // lies before it but the unit holding `end`, which goes the next time.
    // False when nothing was released: not releasing, or the file system
    // refused, after which releasing stops.
    Result<bool> release_before(VolumeSet& volumes, uint64_t end);

private:
    bool releasing_;
    uint64_t unit_size_;
    uint64_t start_;
};

}  // namespace vantrel
