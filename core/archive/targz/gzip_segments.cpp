#include "core/archive/targz/gzip_segments.h"

#include "core/archive/codecs/decode_ahead.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/tarxz/ahead_unit_source.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace vantrel {

void GzipSegmentPoints::add(GzipSegmentStart start) {
    starts_.push_back(std::move(start));
    if (starts_.size() <= gzip_segment_points_limit) return;
    // Every other point goes; the first stays, as the walk begins there.
    size_t kept = 1;
    for (size_t i = 2; i < starts_.size(); i += 2) starts_[kept++] = std::move(starts_[i]);
    starts_.resize(kept);
    spacing_ *= 2;
}

namespace {
constexpr std::string_view differs_text = "the data decoded from archive byte {} on differs from what was checked";
}

EngineError stretch_differs(uint64_t offset) { return damaged(format_error(differs_text, offset)); }

EngineError stretch_differs(uint64_t offset, EngineError cause) {
    // Reading the archive or an allocation failed, or the failure already says where.
    if (cause.is(ErrorKind::Io) || cause.is(ErrorKind::Paused) || cause.is(ErrorKind::Damaged) ||
        cause.is(ErrorKind::OutOfMemory))
        return cause;
    return damaged(std::move(cause)).add_context(fmt::format(differs_text, offset));
}

bool at_kept_point(const GzipReader& reader, const GzipSegmentPoints& points, size_t next) {
    Result<std::optional<DeflatePoint>> there = take_deflate_point(reader);
    return there && *there && **there == points.starts()[next].point;
}

namespace {

// Where the segments lie: segment i runs from kept point `first` + i to the next.
struct Segments {
    std::shared_ptr<const VolumeSet> volumes;
    uint64_t end = 0;
    std::shared_ptr<const GzipSegmentPoints> points;
    size_t first = 0;

    uint64_t count() const { return points->starts().size() - first; }
    const GzipSegmentStart& start(uint64_t i) const { return points->starts()[first + i]; }

    std::optional<uint64_t> size(uint64_t i) const {
        if (i + 1 < count()) return start(i + 1).tar_pos - start(i).tar_pos;
        if (std::optional<uint64_t> whole = points->end()) return *whole - start(i).tar_pos;
        return std::nullopt;
    }

    // A reader of segment i that stops at the next point; with `own_bytes`,
    // it reads no further than the byte holding that point, so no byte is
    // read twice.
    Result<GzipReader> open(uint64_t i, bool own_bytes) const {
        uint64_t last = end;
        if (own_bytes && i + 1 < count()) last = std::min(last, start(i + 1).point.bit / 8 + 1);
        GzipReader reader = VT_TRY(resume_gzip_stream(open_volume_reader(*volumes), last, start(i).point));
        if (i + 1 < count()) reader.set_stop(start(i + 1).point.bit);
        return reader;
    }

    // Segment i whole, ending exactly where the plan's decode met the next
    // point; anything else (damage, a changed archive) is left to the
    // decode on the walk's thread, which reports it.
    bool decode(uint64_t i, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out) const {
        Result<GzipReader> reader = open(i, true);
        if (!reader) return false;
        bool first_read = true;
        auto read = [&](std::span<std::byte> buf) {
            Result<size_t> got = resume_deflate(*reader, buf);
            if (std::exchange(first_read, false))
                if (auto watch = stretch_decode_watch.load(std::memory_order_relaxed))
                    watch(start(i).point.bit / 8, i + 1 < count() ? start(i + 1).point.bit / 8 + 1 : end);
            return got;
        };
        if (!read_whole_unit(read, limit, stop, out, static_cast<size_t>(size(i).value_or(0)))) return false;
        return i + 1 == count() ? reader->finished() : at_next(*reader, i);
    }

    // Whether a reader of segment i stands exactly at the next segment's point.
    bool at_next(const GzipReader& reader, uint64_t i) const { return at_kept_point(reader, *points, first + i + 1); }
    EngineError differs(uint64_t i) const { return stretch_differs(start(i).point.bit / 8); }
};

// One segment decoded on the walk's thread, for one the pool could not give.
// Its bytes reach the walk before the segment's end is checked: a segment
// that does not end at the next kept point fails there, and the walk's
// consumer finishes no file before the point that follows its bytes.
class SegmentHere final : public UnitDecompressor {
public:
    SegmentHere(std::shared_ptr<const Segments> segments, uint64_t i) : segments_(std::move(segments)), index_(i) {}

    Result<size_t> read(std::span<std::byte> buf) override {
        if (!reader_) reader_ = VT_TRY(segments_->open(index_, false));
        Result<size_t> got = resume_deflate(*reader_, buf);
        if (!got) return stretch_differs(segments_->start(index_).point.bit / 8, std::move(got).error());
        ended_ = reader_->finished();
        const bool last = index_ + 1 == segments_->count();
        if (ended_ && !last) return segments_->differs(index_);
        if (!ended_ && !last && reader_->at_stop()) {
            at_next_ = segments_->at_next(*reader_, index_);
            if (!at_next_) return segments_->differs(index_);
        }
        return got;
    }
    bool at_resume_point() const override { return at_next_; }
    std::optional<uint64_t> unit_start() const override {
        if (ended_) return std::nullopt;
        return segments_->start(index_ + (at_next_ ? 1 : 0)).point.bit / 8;
    }
    uint64_t unit_number() const override { return segments_->first + index_ + (at_next_ ? 1 : 0); }

private:
    std::shared_ptr<const Segments> segments_;
    uint64_t index_;
    std::optional<GzipReader> reader_;
    bool at_next_ = false;  // the last read ended at the next segment's point
    bool ended_ = false;
};

// The segments through the pool; a point is the kept one the last read ended at.
class GzipSegments final : public GzipTarSource {
public:
    explicit GzipSegments(std::shared_ptr<const Segments> segments)
        : segments_(segments), units_(decode_units_ahead(units_of(std::move(segments)))) {}

    Result<size_t> read(std::span<std::byte> buf) override { return units_->read(buf); }
    Result<std::span<const std::byte>> view(std::span<std::byte> scratch) override { return units_->view(scratch); }
    bool at_resume_point() const override { return units_->at_resume_point(); }

    Result<std::optional<DeflatePoint>> point() const override {
        if (!at_resume_point()) return std::optional<DeflatePoint>();
        return std::optional<DeflatePoint>(segments_->points->starts()[units_->unit_number()].point);
    }
    std::optional<uint64_t> resume_offset() const override {
        if (!at_resume_point()) return std::nullopt;
        return units_->unit_start();
    }

private:
    static AheadUnits units_of(std::shared_ptr<const Segments> segments) {
        AheadUnits units;
        units.count = segments->count();
        units.first_number = segments->first;
        units.start = [segments](uint64_t i) { return segments->start(i).point.bit / 8; };
        units.decode = [segments](uint64_t i, size_t limit, const std::atomic<bool>& stop,
                                  std::vector<std::byte>& out) { return segments->decode(i, limit, stop, out); };
        units.size = [segments](uint64_t i) { return segments->size(i); };
        units.sequential = [segments](uint64_t i) -> std::unique_ptr<UnitDecompressor> {
            return std::make_unique<SegmentHere>(segments, i);
        };
        return units;
    }

    std::shared_ptr<const Segments> segments_;
    std::unique_ptr<UnitDecompressor> units_;
};

}  // namespace

std::unique_ptr<GzipTarSource> decode_gzip_segments(std::shared_ptr<const VolumeSet> volumes, uint64_t end,
                                                    std::shared_ptr<const GzipSegmentPoints> points, size_t first) {
    if (!points || first >= points->starts().size()) return nullptr;
    if (!worth_decoding_ahead(points->starts().size() - first)) return nullptr;
    return std::make_unique<GzipSegments>(
        std::make_shared<const Segments>(Segments{std::move(volumes), end, std::move(points), first}));
}

}  // namespace vantrel
