#include "core/archive/targz/gzip_tar_source.h"

#include "core/archive/codecs/fill_ahead.h"
#include "core/archive/codecs/sticky_failure.h"
#include "core/archive/tar_stream.h"
#include "core/archive/targz/gzip_segments.h"
#include "core/out_of_memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vantrel {
namespace {

// Chunks in existence at a time, each holding at most one walk chunk.
constexpr size_t ahead_chunks = 8;

class GzipHere final : public GzipTarSource {
public:
    explicit GzipHere(GzipReader gzip) : gzip_(std::move(gzip)) {}
    Result<size_t> read(std::span<std::byte> buf) override { return resume_deflate(gzip_, buf); }
    bool at_resume_point() const override { return gzip_.can_take_point(); }
    Result<std::optional<DeflatePoint>> point() const override { return take_deflate_point(gzip_); }
    std::optional<uint64_t> resume_offset() const override { return gzip_.resume_offset(); }

private:
    GzipReader gzip_;
};

// A run of decompressed output, ending where the decoder stood.
struct GzipChunk {
    std::vector<std::byte> bytes;  // its size is the chunk's capacity
    size_t len = 0;
    std::optional<Result<DeflatePoint>> point;  // the chunk ends at this point
    std::optional<EngineError> failure;         // the decode after the chunk's bytes fails so
};

// Owns the reader on the fill's thread.
class GzipFill {
public:
    GzipFill(GzipReader gzip, std::shared_ptr<const GzipSegmentPoints> points, size_t first)
        : gzip_(std::move(gzip)), points_(std::move(points)), next_(first + 1), memory_stop_(out_of_memory(decode_to_do)) {
        stop_at_next();
    }

    // Decodes until the chunk is full or a point is reached; false at the
    // end of the stream or at a failure, which the chunk carries to the reader.
    bool operator()(GzipChunk& chunk, const std::atomic<bool>& stop) {
        try {
            return fill(chunk, stop);
        } catch (const std::bad_alloc&) {
            // Made before: an exception that left this thread would end the program.
            chunk.failure = std::move(memory_stop_);
            return false;
        }
    }

private:
    bool fill(GzipChunk& chunk, const std::atomic<bool>& stop) {
        if (chunk.bytes.size() < tar_chunk_size) {
            allocation_fault_point();
            chunk.bytes.resize(tar_chunk_size);
        }
        chunk.len = 0;
        chunk.point.reset();
        chunk.failure.reset();
        while (chunk.len < chunk.bytes.size()) {
            if (stop.load(std::memory_order_relaxed)) return false;
            Result<size_t> got = resume_deflate(gzip_, std::span<std::byte>(chunk.bytes).subspan(chunk.len));
            if (!got) {
                chunk.failure = points_ ? stretch_differs(from_, std::move(got).error()) : std::move(got).error();
                return false;
            }
            chunk.len += *got;
            if (planned_stop()) {
                if (!at_kept_point(gzip_, *points_, next_)) {
                    chunk.failure = stretch_differs(from_);
                    return false;
                }
                chunk.point = Result<DeflatePoint>(points_->starts()[next_].point);
                from_ = points_->starts()[next_].point.bit / 8;
                ++next_;
                stop_at_next();
                return true;
            }
            if (*got == 0) {
                if (points_ && next_ < points_->starts().size()) chunk.failure = stretch_differs(from_);
                return false;
            }
            if (!points_ && !gzip_.inside() && gzip_.can_take_point()) {
                Result<std::optional<DeflatePoint>> point = take_deflate_point(gzip_);
                if (point) chunk.point = Result<DeflatePoint>(std::move(**point));
                else chunk.point = Result<DeflatePoint>(std::move(point).error());
                return true;
            }
        }
        return true;
    }

    void stop_at_next() {
        if (points_ && next_ < points_->starts().size()) gzip_.set_stop(points_->starts()[next_].point.bit);
        else gzip_.set_stop(UINT64_MAX);
    }
    // The reader stands at (or past) the next kept point.
    bool planned_stop() const {
        return points_ && next_ < points_->starts().size() && !gzip_.finished() && gzip_.at_stop();
    }

    GzipReader gzip_;
    std::shared_ptr<const GzipSegmentPoints> points_;
    size_t next_ = 0;    // the next kept point the decode must meet
    uint64_t from_ = 0;  // archive offset of the stretch being decoded
    EngineError memory_stop_;
};

class GzipAhead final : public GzipTarSource {
public:
    GzipAhead(GzipReader gzip, std::shared_ptr<const GzipSegmentPoints> points, size_t first)
        : ahead_(std::vector<GzipChunk>(ahead_chunks), GzipFill(std::move(gzip), std::move(points), first)) {}

    Result<size_t> read(std::span<std::byte> buf) override {
        point_.reset();
        if (buf.empty()) return size_t{0};
        if (failure_.failed()) return failure_.take();
        if (!current_) {
            current_ = ahead_.take();
            pos_ = 0;
            if (!current_) return size_t{0};
        }
        GzipChunk& chunk = *current_;
        const size_t n = std::min(buf.size(), chunk.len - pos_);
        std::memcpy(buf.data(), chunk.bytes.data() + pos_, n);
        pos_ += n;
        if (pos_ < chunk.len) return n;

        point_ = std::move(chunk.point);
        failure_.hold(std::move(chunk.failure));
        ahead_.recycle(std::move(chunk));
        current_.reset();
        if (n == 0 && failure_.pending()) return failure_.take();
        return n;
    }

    bool at_resume_point() const override { return point_.has_value(); }

    Result<std::optional<DeflatePoint>> point() const override {
        if (!point_) return std::optional<DeflatePoint>();
        if (!*point_) return error_msg(point_->error().full_text());
        return std::optional<DeflatePoint>(**point_);
    }

    std::optional<uint64_t> resume_offset() const override {
        if (!point_ || !*point_) return std::nullopt;
        return (*point_)->bit / 8;
    }

private:
    FillAhead<GzipChunk, GzipFill> ahead_;
    std::optional<GzipChunk> current_;  // the chunk being read, until its last byte is taken
    size_t pos_ = 0;
    std::optional<Result<DeflatePoint>> point_;  // where the last read ended
    StickyFailure failure_;
};

}  // namespace

std::unique_ptr<GzipTarSource> decode_gzip_here(GzipReader gzip) { return std::make_unique<GzipHere>(std::move(gzip)); }

std::unique_ptr<GzipTarSource> decode_gzip_ahead(GzipReader gzip, std::shared_ptr<const GzipSegmentPoints> points,
                                                 size_t first) {
    if (points && first >= points->starts().size()) points.reset();
    return std::make_unique<GzipAhead>(std::move(gzip), std::move(points), first);
}

}  // namespace vantrel
