// The deflate stream decoded in stretches on every processor. Planning
// decodes the whole stream anyway; on its way it keeps a point every few
// MiB of output (the decoder's own, with its window), and extraction decodes
// the stretches between those points at once on the pool, each from its
// point until the reader stands at the next. The points between stretches
// are the resume points extraction offers.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/archive/targz/gzip_tar_source.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

// Output between two kept points at first; the spacing doubles whenever the
// points would exceed gzip_segment_points_limit, so their windows stay bounded.
inline constexpr uint64_t gzip_segment_spacing = 4 << 20;
inline constexpr size_t gzip_segment_points_limit = 2048;

struct GzipSegmentStart {
    DeflatePoint point;
    uint64_t tar_pos = 0;  // decompressed offset of the point
};

// The points a plan walk kept, the walk's first place first.
class GzipSegmentPoints {
public:
    // Where the walk begins.
    explicit GzipSegmentPoints(GzipSegmentStart first) { starts_.push_back(std::move(first)); }
    // Whether a point at `tar_pos` would be kept.
    bool wanted(uint64_t tar_pos) const { return tar_pos - starts_.back().tar_pos >= spacing_; }
    void add(GzipSegmentStart start);
    // The stream's whole decompressed length, once the walk reached its end.
    void set_end(uint64_t tar_pos) { end_ = tar_pos; }

    const std::vector<GzipSegmentStart>& starts() const { return starts_; }
    std::optional<uint64_t> end() const { return end_; }

private:
    std::vector<GzipSegmentStart> starts_;
    uint64_t spacing_ = gzip_segment_spacing;
    std::optional<uint64_t> end_;
};

// The failure of a stretch whose decode, from archive byte `offset` on, does
// not end at the point planning recorded after it (its member CRC and length
// up to there, its window), or fails to decode (`cause`): the archive is not
// what was checked.
EngineError stretch_differs(uint64_t offset);
EngineError stretch_differs(uint64_t offset, EngineError cause);

// Whether a reader that stopped at kept point `next` stands there exactly as
// planning's decode did.
bool at_kept_point(const GzipReader& reader, const GzipSegmentPoints& points, size_t next);

// Called once a stretch's decode on the pool has read its first piece of
// compressed input, with the archive bytes [from, to) the stretch lies in:
// lets a test change the archive while a stretch is being decoded.
inline std::atomic<void (*)(uint64_t from, uint64_t to)> stretch_decode_watch{nullptr};

// Decodes from kept point `first` on, the stretches on the pool. None when
// that gains nothing (fewer than two stretches, or one processor).
std::unique_ptr<GzipTarSource> decode_gzip_segments(std::shared_ptr<const VolumeSet> volumes, uint64_t end,
                                                    std::shared_ptr<const GzipSegmentPoints> points, size_t first);

}  // namespace vantrel
