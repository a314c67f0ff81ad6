/*
 * Walks the tar inside a gzip stream and chooses how the stream is decoded. Planning walks it on
 * the calling thread and collects restart points along the way; the finished plan leaves them in
 * the format. Walks opened later look their start up among those points, and on a match can decode
 * in stretches or check the decode against the points. A resume point joins the decoder's state
 * with the tar walk's position, so both must be taken at the same place.
 */
#include "core/archive/targz/tar_gz_format.h"

#include "core/archive/storage/volume_reader.h"
#include "core/archive/tar/tar_plan.h"
#include "core/archive/tar/tar_walk.h"
#include "core/archive/targz/gzip_segments.h"
#include "core/archive/targz/gzip_stream.h"
#include "core/archive/targz/gzip_tar_source.h"
#include "core/archive/tar/stream_point_check.h"
#include "core/archive/tar/tar_stream_entries.h"
#include "core/archive/zip/cp437.h"

namespace vantrel {
namespace {

class TarGzWalker final : public TarWalker {
public:
    TarGzWalker(std::unique_ptr<GzipTarSource> source, TarWalk walk, GzipSegmentPoints* keep_points)
        : source_(std::move(source)), walk_(std::move(walk)), keep_points_(keep_points) {}

    Result<TarEvent> next_event(uint64_t max) override {
        // Cleared first, so that a failing advance leaves no earlier point to be taken.
        at_point_ = false;
        TarEvent event = VT_TRY(advance_tar_walker(walk_, *source_, max));
        at_point_ = event.is<TarEvent::Point>();
        if (keep_points_) {
            // With the last kept point at 0 and 4 MiB spacing, a point at 3 MiB is passed over and
            // one at 5 MiB is kept; the next must then lie at 9 MiB or later.
            if (at_point_ && keep_points_->wanted(walk_.tar_pos())) {
                std::optional<DeflatePoint> point = VT_TRY(source_->point());
                if (point) keep_points_->add(GzipSegmentStart{std::move(*point), walk_.tar_pos()});
            } else if (event.is<TarEvent::End>()) {
                keep_points_->set_end(walk_.tar_pos());
            }
        }
        return event;
    }

    // Only right after a Point: elsewhere the decoder may stand at a block
    // boundary while decompressed bytes still wait in the walk's chunk, and a
    // point taken there would skip them on the resume.
    Result<TarResumePoint> resume_point() const override {
        JournalTarAt position = walk_.journal_position();
        std::optional<DeflatePoint> point;
        if (at_point_) point = VT_TRY(source_->point());
        if (!point) return error_msg_static("the compressed stream cannot be resumed here");
        StreamPoint stream;
        stream.kind = StreamKind::Gzip;
        stream.member_start = point->member_start;
        stream.member_crc = point->member_crc;
        stream.member_len = point->member_len;
        stream.window = std::move(point->window);
        stream.tar_pos = walk_.tar_pos();
        stream.at = std::move(position.at);
        return TarResumePoint{position.written, point->bit, std::move(stream)};
    }

    std::optional<uint64_t> resume_offset() const override { return source_->resume_offset(); }

private:
    std::unique_ptr<GzipTarSource> source_;
    TarWalk walk_;
    // Not owned, and null when the walk collects nothing; it must outlive the walker's last
    // `next_event`.
    GzipSegmentPoints* keep_points_;
    bool at_point_ = false;
};

// Where a walk from `resume` (or from the start) begins its decode.
Result<DeflatePoint> first_point(const std::optional<Resume>& resume) {
    // The default point is bit 0 at a member start, with an empty window.
    if (!resume) return DeflatePoint{};
    const StreamPoint& stream = *VT_TRY(stream_point_of_kind(*resume, StreamKind::Gzip));
    // Filled by position, so the order must follow the fields of `DeflatePoint`.
    return DeflatePoint{stream.window, resume->bit, stream.member_len, stream.member_crc, stream.member_start};
}

// The first kept point that is `start`, where a walk from there can decode in stretches.
std::optional<size_t> kept_point_at(const GzipSegmentPoints* points, const DeflatePoint& start) {
    if (!points) return std::nullopt;
    for (size_t i = 0; i < points->starts().size(); ++i)
        if (points->starts()[i].point == start) return i;
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<TarWalker>> open_tar_gz_walker(const TarGzFormat& format, const std::optional<Resume>& resume,
                                                      GzipDecode decode, GzipSegmentPoints* keep_points) {
    const VolumeSet& set = format.volumes();
    uint64_t end = recorded_length(set.list());
    // Picks the decode. Without a kept point equal to `start`, one thread decodes ahead with no
    // points to compare. With one, the stretches go to the pool, or, where that gains nothing, a
    // single thread decodes ahead and checks itself at the later kept points. The stretches open
    // their own input from the shared volumes, so `gzip` is dropped in that case.
    auto source = [&](GzipReader gzip, const DeflatePoint& start) {
        if (decode == GzipDecode::Here) return decode_gzip_here(std::move(gzip));
        const std::shared_ptr<const GzipSegmentPoints>& kept = format.segment_points();
        std::optional<size_t> first = kept_point_at(kept.get(), start);
        if (!first) return decode_gzip_ahead(std::move(gzip), nullptr, 0);
        if (auto segments = decode_gzip_segments(format.shared_volumes(), end, kept, *first)) return segments;
        return decode_gzip_ahead(std::move(gzip), kept, *first);
    };
    if (!resume) {
        GzipReader gzip = VT_TRY(resume_gzip_stream(open_volume_reader(set), end, DeflatePoint{}));
        return std::unique_ptr<TarWalker>(
            std::make_unique<TarGzWalker>(source(std::move(gzip), DeflatePoint{}), TarWalk(), keep_points));
    }
    const StreamPoint& stream = *VT_TRY(stream_point_of_kind(*resume, StreamKind::Gzip));
    DeflatePoint point = VT_TRY(first_point(resume));
    GzipReader gzip = VT_TRY(resume_gzip_stream(open_volume_reader(set), end, point));
    // The recorded position has to agree with what was written before the tar state is rebuilt
    // from it.
    VT_TRY(check_point_written(stream.at, resume->written));
    JournalWalkState state = VT_TRY(tar_state_from_journal(stream.at, stream.tar_pos, resume->written));
    // Starting at the stored offset keeps `tar_pos` counting from the start of the whole
    // decompressed stream, as the kept points do.
    TarWalk walk(std::move(state), stream.tar_pos);
    return std::unique_ptr<TarWalker>(
        std::make_unique<TarGzWalker>(source(std::move(gzip), point), std::move(walk), keep_points));
}

Result<std::unique_ptr<TarWalker>> TarGzFormat::open_walker(const std::optional<Resume>& resume) const {
    return open_tar_gz_walker(*this, resume, GzipDecode::Ahead);
}

Result<std::unique_ptr<EntryStreams>> TarGzFormat::entry_streams(uint32_t threads) const {
    (void)threads;
    return std::unique_ptr<EntryStreams>(std::make_unique<TarStreamEntries>(*this, resume_));
}

Result<OpenedArchive> plan_tar_gz(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume) {
    start_stream_progress(*volumes, resume);
    auto format = std::make_unique<TarGzFormat>(resume, volumes);

    // The planning callback uses the format through this reference, so `format` must stay in place
    // until planning is over.
    const TarGzFormat& opener = *format;
    std::shared_ptr<GzipSegmentPoints> kept;
    Result<TarPlan> plan = plan_tar_stream(
        *volumes->progress,
        [&](const std::optional<Resume>& from) -> Result<std::unique_ptr<TarWalker>> {
            DeflatePoint first = VT_TRY(first_point(from));
            const uint64_t tar_pos = from && from->stream ? from->stream->tar_pos : 0;
            // Each opening starts a new list at its own first place, so points from an earlier
            // walk never mix with this one's.
            kept = std::make_shared<GzipSegmentPoints>(GzipSegmentStart{std::move(first), tar_pos});
            return open_tar_gz_walker(opener, from, GzipDecode::Here, kept.get());
        },
        resume);
    if (!plan) return stream_planning_refusal(*volumes, std::move(plan).error());

    format->space_ = plan->space;
    // Handed over only after planning succeeded, and before `format` is moved away below. From
    // here on, walkers opened on the format can find their start among the points.
    format->segment_points_ = std::move(kept);
    return single_stream_archive(std::move(plan->entries), "tar.gz", std::move(format), *volumes);
}

}  // namespace vantrel
