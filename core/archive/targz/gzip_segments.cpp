#include "core/archive/targz/gzip_segments.h"

#include "core/archive/codecs/decode_ahead.h"
#include "core/archive/storage/volume_reader.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cstring>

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

class GzipSegments final : public GzipTarSource {
public:
    GzipSegments(std::shared_ptr<const VolumeSet> volumes, uint64_t end,
                 std::shared_ptr<const GzipSegmentPoints> points, size_t first)
        : volumes_(std::move(volumes)), end_(end), points_(std::move(points)), first_(first),
          count_(points_->starts().size() - first) {
        ahead_.emplace(
            count_,
            [this](uint64_t i, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out) {
                return decode_segment(i, limit, stop, out);
            },
            [this](uint64_t i) { return segment_size(i); });
    }

    Result<size_t> read(std::span<std::byte> buf) override {
        std::span<const std::byte> bytes = VT_TRY(view(buf));
        if (!bytes.empty() && bytes.data() != buf.data()) std::memcpy(buf.data(), bytes.data(), bytes.size());
        return bytes.size();
    }

    Result<std::span<const std::byte>> view(std::span<std::byte> scratch) override;

    bool at_resume_point() const override { return sequential_ ? sequential_->can_take_point() : point_; }

    Result<std::optional<DeflatePoint>> point() const override {
        if (sequential_) return take_deflate_point(*sequential_);
        if (!point_) return std::optional<DeflatePoint>();
        return std::optional<DeflatePoint>(start(current_).point);
    }

    std::optional<uint64_t> resume_offset() const override {
        if (sequential_) return sequential_->resume_offset();
        if (!point_) return std::nullopt;
        return start(current_).point.bit / 8;
    }

private:
    const GzipSegmentStart& start(uint64_t i) const { return points_->starts()[first_ + i]; }

    std::optional<uint64_t> segment_size(uint64_t i) const {
        if (i + 1 < count_) return start(i + 1).tar_pos - start(i).tar_pos;
        if (std::optional<uint64_t> end = points_->end()) return *end - start(i).tar_pos;
        return std::nullopt;
    }

    // A reader from segment i's point; with `own_bytes`, it reads no further
    // than the byte holding the next point, so no byte is read twice.
    Result<GzipReader> open_at(uint64_t i, bool own_bytes = false) const {
        uint64_t end = end_;
        if (own_bytes && i + 1 < count_) end = std::min(end, start(i + 1).point.bit / 8 + 1);
        return resume_gzip_stream(open_volume_reader(*volumes_), end, start(i).point);
    }

    // Segment i whole, ending exactly where the plan's decode met the next
    // point; anything else (damage, a changed archive) is left to the
    // sequential decode, which reports it as a walk on one thread does.
    bool decode_segment(uint64_t i, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out) const {
        Result<GzipReader> reader = open_at(i, true);
        if (!reader) return false;
        const bool last = i + 1 == count_;
        if (!last) reader->set_stop(start(i + 1).point.bit);
        auto read = [&](std::span<std::byte> buf) { return resume_deflate(*reader, buf); };
        if (!read_whole_unit(read, limit, stop, out, static_cast<size_t>(segment_size(i).value_or(0))))
            return false;
        if (last) return reader->finished();
        Result<std::optional<DeflatePoint>> there = take_deflate_point(*reader);
        return there && *there && **there == start(i + 1).point;
    }

    std::shared_ptr<const VolumeSet> volumes_;
    uint64_t end_;
    std::shared_ptr<const GzipSegmentPoints> points_;
    size_t first_;
    uint64_t count_;
    std::optional<DecodeAhead> ahead_;
    std::optional<GzipReader> sequential_;  // from a segment the pool could not give on
    std::vector<std::byte> segment_;        // the output of segment current_
    std::vector<std::byte> viewed_;         // a finished segment the caller may still look at
    size_t pos_ = 0;
    bool loaded_ = false;
    uint64_t current_ = 0;  // the segment being read, or the next one between segments
    uint64_t taken_ = 0;
    bool point_ = false;    // the last read ended segment current_ - 1
};

Result<std::span<const std::byte>> GzipSegments::view(std::span<std::byte> scratch) {
    if (scratch.empty()) return std::span<const std::byte>{};
    if (viewed_.capacity() > 0) {
        if (ahead_) ahead_->recycle(std::move(viewed_));
        viewed_ = {};
    }
    for (;;) {
        if (sequential_) {
            size_t got = VT_TRY(resume_deflate(*sequential_, scratch));
            return std::span<const std::byte>(scratch.first(got));
        }
        if (loaded_) {
            size_t n = std::min(scratch.size(), segment_.size() - pos_);
            std::span<const std::byte> bytes(segment_.data() + pos_, n);
            pos_ += n;
            point_ = false;
            if (pos_ == segment_.size()) {
                loaded_ = false;
                viewed_ = std::move(segment_);  // the bytes stay where they are
                segment_ = {};
                ++current_;
                point_ = current_ < count_;
            }
            if (n > 0) return bytes;
            continue;
        }
        if (current_ >= count_) {
            point_ = false;
            return std::span<const std::byte>{};
        }
        std::optional<std::vector<std::byte>> output;
        while (taken_ <= current_) {
            output = ahead_->take();
            ++taken_;
        }
        if (!output) {
            // The rest is read on this thread, with the points of that decode.
            ahead_.reset();
            sequential_ = VT_TRY(open_at(current_));
            continue;
        }
        segment_ = std::move(*output);
        pos_ = 0;
        loaded_ = true;
    }
}

}  // namespace

std::unique_ptr<GzipTarSource> decode_gzip_segments(std::shared_ptr<const VolumeSet> volumes, uint64_t end,
                                                    std::shared_ptr<const GzipSegmentPoints> points, size_t first) {
    if (!points || first >= points->starts().size()) return nullptr;
    if (points->starts().size() - first < 2 || tbb::this_task_arena::max_concurrency() < 2) return nullptr;
    return std::make_unique<GzipSegments>(std::move(volumes), end, std::move(points), first);
}

}  // namespace vantrel
