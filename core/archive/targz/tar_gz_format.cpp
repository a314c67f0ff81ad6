#include "core/archive/targz/tar_gz_format.h"

#include "core/archive/storage/volume_reader.h"
#include "core/archive/tar/tar_plan.h"
#include "core/archive/tar/tar_walk.h"
#include "core/archive/targz/gzip_stream.h"
#include "core/archive/targz/gzip_tar_source.h"
#include "core/archive/tar/stream_point_check.h"
#include "core/archive/tar/tar_stream_entries.h"
#include "core/archive/zip/cp437.h"

namespace vantrel {
namespace {

class TarGzWalker final : public TarWalker {
public:
    TarGzWalker(std::unique_ptr<GzipTarSource> source, TarWalk walk)
        : source_(std::move(source)), walk_(std::move(walk)) {}

    Result<TarEvent> next_event(uint64_t max) override {
        at_point_ = false;
        TarEvent event = VT_TRY(advance_tar_walker(walk_, *source_, max));
        at_point_ = event.is<TarEvent::Point>();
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
    bool at_point_ = false;
};

}  // namespace

Result<std::unique_ptr<TarWalker>> open_tar_gz_walker(const TarGzFormat& format, const std::optional<Resume>& resume,
                                                      GzipDecode decode) {
    const VolumeSet& set = format.volumes();
    uint64_t end = recorded_length(set.list());
    auto source = [decode](GzipReader gzip) {
        return decode == GzipDecode::Ahead ? decode_gzip_ahead(std::move(gzip)) : decode_gzip_here(std::move(gzip));
    };
    if (!resume) {
        GzipReader gzip = VT_TRY(resume_gzip_stream(open_volume_reader(set), end, DeflatePoint{}));
        return std::unique_ptr<TarWalker>(std::make_unique<TarGzWalker>(source(std::move(gzip)), TarWalk()));
    }
    const StreamPoint& stream = *VT_TRY(stream_point_of_kind(*resume, StreamKind::Gzip));
    DeflatePoint point{stream.window, resume->bit, stream.member_len, stream.member_crc, stream.member_start};
    GzipReader gzip = VT_TRY(resume_gzip_stream(open_volume_reader(set), end, point));
    VT_TRY(check_point_written(stream.at, resume->written));
    JournalWalkState state = VT_TRY(tar_state_from_journal(stream.at, stream.tar_pos, resume->written));
    TarWalk walk(std::move(state), stream.tar_pos);
    return std::unique_ptr<TarWalker>(std::make_unique<TarGzWalker>(source(std::move(gzip)), std::move(walk)));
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

    const TarGzFormat& opener = *format;
    Result<TarPlan> plan = plan_tar_stream(
        [&opener](const std::optional<Resume>& from) { return open_tar_gz_walker(opener, from, GzipDecode::Here); },
        resume);
    if (!plan) return stream_planning_refusal(*volumes, std::move(plan).error());

    format->space_ = plan->space;
    return single_stream_archive(std::move(plan->entries), "tar.gz", std::move(format), *volumes);
}

}  // namespace vantrel
