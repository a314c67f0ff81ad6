/*
 * Opens a tar.zst archive by scanning its zstd frames, walking the tar inside them once to plan
 * the entries, and handing out walkers that decode it again from the start or from a resume point.
 * The scanned frames live in the format object, and planning and extraction both build their
 * walkers from it through open_tar_zst_walker. That function restores the tar state from the
 * journal and puts a UnitTarWalker on a source that decodes ahead. Frames are numbered across the
 * whole stream, so a resumed run counts on from the frame it starts at.
 */
#include "core/archive/tarzst/tar_zst_format.h"

#include "core/archive/tar/tar_plan.h"
#include "core/archive/tar/tar_walk.h"
#include "core/archive/tar/stream_point_check.h"
#include "core/archive/tar/tar_stream_entries.h"
#include "core/archive/tarxz/ahead_unit_source.h"
#include "core/archive/tarxz/unit_tar_walker.h"
#include "core/archive/tarzst/zstd_frame_reader.h"
#include "core/archive/tarzst/zstd_stretches.h"
#include "core/archive/zip/cp437.h"

#include <algorithm>

namespace vantrel {
namespace {

// Serves the frames in order on one reader, as the sequential source of decode_units_ahead.
class ZstdTarSource final : public UnitDecompressor {
public:
    explicit ZstdTarSource(ZstdFrameReader frames) : frames_(std::move(frames)) {}
    Result<size_t> read(std::span<std::byte> buf) override { return frames_.read(buf); }
    // A frame has just been closed and another follows.
    bool at_resume_point() const override { return !frames_.decoding() && !frames_.finished(); }
    std::optional<uint64_t> unit_start() const override {
        // Past the last frame there is no start to report, and the index must not reach the
        // vector.
        if (frames_.finished() || frames_.index() >= frames_.frames().size()) return std::nullopt;
        return frames_.frames()[frames_.index()].start;
    }
    // The reader's index counts from its own first frame: first frame 5 and index 2 give unit 7.
    uint64_t unit_number() const override { return frames_.first_frame() + frames_.index(); }

private:
    ZstdFrameReader frames_;
};

// The scanned frames, decoded ahead on the pool where that can gain, else on
// a thread of their own.
std::unique_ptr<UnitDecompressor> zstd_source(const std::vector<ZstdFrame>& frames, uint64_t first_frame,
                                              const VolumeSet& set, PlannedUnitChecks* checks,
                                              StretchChecks stretches) {
    if (!worth_decoding_ahead(frames.size()))
        return decode_zstd_ahead(ZstdFrameReader(frames, first_frame, set, checks), checks, stretches);
    // The callbacks hold `frames` and `set` by reference, so both must outlive the returned
    // source; first_frame and checks are copied.
    AheadUnits units;
    units.count = frames.size();
    units.first_number = first_frame;
    units.start = [&frames](uint64_t i) { return frames[i].start; };
    units.decode = [&frames, &set, first_frame, checks](uint64_t i, size_t limit, const std::atomic<bool>& stop,
                                                        std::vector<std::byte>& out) {
        // Each unit gets a reader of its own over a single frame, so units share no decoder state.
        // It carries the stream-wide number: first_frame 10 and i = 3 give 13.
        ZstdFrameReader reader({frames[i]}, first_frame + i, set, checks);
        return read_whole_unit([&reader](std::span<std::byte> buf) { return reader.read(buf); }, limit, stop, out);
    };
    units.sequential = [&frames, &set, first_frame, checks](uint64_t i) -> std::unique_ptr<UnitDecompressor> {
        // Copies frame i and all after it, and moves the first number along by i to match.
        std::vector<ZstdFrame> rest(frames.begin() + static_cast<ptrdiff_t>(i), frames.end());
        return std::make_unique<ZstdTarSource>(ZstdFrameReader(std::move(rest), first_frame + i, set, checks));
    };
    return decode_units_ahead(std::move(units));
}

}  // namespace

Result<std::unique_ptr<TarWalker>> open_tar_zst_walker(const TarZstFormat& format, const std::optional<Resume>& resume,
                                                       StretchChecks stretches) {
    const ZstdFrames& scanned = format.frames();
    uint64_t first_frame = 0;
    TarWalk walk;
    if (resume) {
        const StreamPoint& point = *VT_TRY(stream_point_of_kind(*resume, StreamKind::Zstd));
        // The frames were scanned for this resume, so the first one must start exactly at its
        // byte: bit 8000 needs a frame at 1000, and bit 8001 is refused. The test for an empty
        // list has to precede front().
        if (scanned.frames.empty() || resume->bit % 8 != 0 || scanned.frames.front().start != resume->bit / 8)
            return error_msg_static("the journal's resume point is inconsistent; the archive will not be modified");
        VT_TRY(check_point_written(point.at, resume->written));
        JournalWalkState state = VT_TRY(tar_state_from_journal(point.at, point.tar_pos, resume->written));
        walk = TarWalk(std::move(state), point.tar_pos);
        first_frame = point.block;
    }
    return std::unique_ptr<TarWalker>(std::make_unique<UnitTarWalker>(
        zstd_source(scanned.frames, first_frame, format.volumes(), format.checks(), stretches), std::move(walk),
        StreamKind::Zstd,
        "the stream has no zstd frame a resume point could follow"));
}

Result<std::unique_ptr<TarWalker>> TarZstFormat::open_walker(const std::optional<Resume>& resume) const {
    return open_tar_zst_walker(*this, resume);
}

Result<std::unique_ptr<EntryStreams>> TarZstFormat::entry_streams(uint32_t threads) const {
    (void)threads;
    // Uses the resume given at planning, whereas open_walker takes its own.
    return std::unique_ptr<EntryStreams>(std::make_unique<TarStreamEntries>(*this, resume_));
}

std::optional<std::string> TarZstFormat::format_blocker() const {
    bool all_checked = std::all_of(frames_.frames.begin(), frames_.frames.end(),
                                   [](const ZstdFrame& f) { return f.has_checksum; });
    // Frames before the resume point count too: with first_frame 4 and one frame left the sum is
    // 5, so the archive is not taken for a single-frame one.
    bool one_frame = frames_.first_frame + frames_.frames.size() < 2;
    if (!all_checked) {
        if (one_frame)
            return "the archive's whole tar is inside one zstd frame and its frames carry no checksum, so nothing of "
                   "it can be freed as it is extracted";
        return "the archive's zstd frames do not all carry a checksum, so damage inside them could not be detected "
               "before the bytes behind are freed";
    }
    if (one_frame)
        return "the archive's whole tar is inside one zstd frame, so nothing of the archive can be freed as it is "
               "extracted";
    return std::nullopt;
}

Result<OpenedArchive> plan_tar_zst(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume) {
    start_stream_progress(*volumes, resume);
    Result<ZstdFrames> frames = scan_zstd_frames(*volumes, resume);
    if (!frames) return stream_planning_refusal(*volumes, std::move(frames).error());
    auto format = std::make_unique<TarZstFormat>(resume, std::move(*frames), volumes);

    // The walkers opened while planning read the frames out of the format, so it must exist first
    // and may be moved only after plan_tar_stream has returned.
    const TarZstFormat& opener = *format;
    Result<TarPlan> plan = plan_tar_stream(
        *volumes->progress,
        [&opener](const std::optional<Resume>& from) {
            return open_tar_zst_walker(opener, from, StretchChecks::Record);
        },
        resume);
    if (!plan) return stream_planning_refusal(*volumes, std::move(plan).error());

    // Has to happen before the format is moved away below.
    format->space_ = plan->space;
    return single_stream_archive(std::move(plan->entries), "tar.zst", std::move(format), *volumes);
}

// Decodes only the first 512 bytes, the size of a tar header. A scan or decoding failure comes
// back as an error, not as false.
Result<bool> zstd_stream_holds_tar(const VolumeSet& set) {
    ZstdFrames scanned = VT_TRY(scan_zstd_frames(set, std::nullopt));
    ZstdFrameReader reader(std::move(scanned.frames), 0, set);
    std::vector<std::byte> start(512);
    size_t got = 0;
    while (got < start.size()) {
        size_t n = VT_TRY(reader.read(std::span(start).subspan(got)));
        if (n == 0) break;
        got += n;
    }
    const char* ustar = "ustar";
    // The marker fills offsets 257 to 261. The buffer starts out zeroed and full-sized, so a short
    // stream is compared within bounds and simply does not match.
    bool marked = std::equal(ustar, ustar + 5, start.begin() + 257,
                             [](char c, std::byte b) { return static_cast<std::byte>(c) == b; });
    return marked && got >= 263;
}

}  // namespace vantrel
