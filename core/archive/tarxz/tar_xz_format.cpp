#include "core/archive/tarxz/tar_xz_format.h"

#include "core/archive/tar/tar_plan.h"
#include "core/archive/tar/tar_walk.h"
#include "core/archive/tar/stream_point_check.h"
#include "core/archive/tar/tar_stream_entries.h"
#include "core/archive/tarxz/ahead_unit_source.h"
#include "core/archive/tarxz/unit_tar_walker.h"
#include "core/archive/tarxz/xz_block_reader.h"
#include "core/archive/zip/cp437.h"

#include <limits>

namespace vantrel {
namespace {

class XzTarSource final : public UnitDecompressor {
public:
    explicit XzTarSource(XzBlockReader blocks) : blocks_(std::move(blocks)) {}
    Result<size_t> read(std::span<std::byte> buf) override { return blocks_.read(buf); }
    // A block has just ended and another follows.
    bool at_resume_point() const override { return !blocks_.decoding() && !blocks_.finished(); }
    std::optional<uint64_t> unit_start() const override { return blocks_.block_start(); }
    uint64_t unit_number() const override { return blocks_.index(); }

private:
    XzBlockReader blocks_;
};

constexpr std::string_view no_block_point = "the stream has no block a resume point could follow";

// The blocks from `first` on, decoded ahead on the pool where that can gain.
std::unique_ptr<UnitDecompressor> xz_source(const XzStream& stream, const VolumeSet& set, uint64_t first,
                                            XzDecoding decoding, PlannedUnitChecks* checks) {
    uint64_t count = first < stream.blocks.size() ? stream.blocks.size() - first : 0;
    if (decoding == XzDecoding::Sequential || !worth_decoding_ahead(count))
        return std::make_unique<XzTarSource>(XzBlockReader(stream, set, first, UINT64_MAX, checks));
    AheadUnits units;
    units.count = count;
    units.first_number = first;
    units.start = [&stream, first](uint64_t i) { return stream.blocks[first + i].start; };
    units.decode = [&stream, &set, first, checks](uint64_t i, size_t limit, const std::atomic<bool>& stop,
                                                  std::vector<std::byte>& out) {
        const XzBlock& block = stream.blocks[first + i];
        if (block.uncompressed_size > limit) return false;
        XzBlockReader reader(stream, set, first + i, first + i + 1, checks);
        return read_whole_unit([&reader](std::span<std::byte> buf) { return reader.read(buf); }, limit, stop, out,
                               static_cast<size_t>(block.uncompressed_size));
    };
    units.size = [&stream, first](uint64_t i) -> std::optional<uint64_t> {
        return stream.blocks[first + i].uncompressed_size;
    };
    units.sequential = [&stream, &set, first, checks](uint64_t i) -> std::unique_ptr<UnitDecompressor> {
        return std::make_unique<XzTarSource>(XzBlockReader(stream, set, first + i, UINT64_MAX, checks));
    };
    return decode_units_ahead(std::move(units));
}

std::unique_ptr<TarWalker> xz_walker(std::unique_ptr<UnitDecompressor> source, TarWalk walk) {
    return std::make_unique<UnitTarWalker>(std::move(source), std::move(walk), StreamKind::Xz, no_block_point);
}

}  // namespace

Result<std::unique_ptr<TarWalker>> open_xz_walker(const XzIndex& index, const VolumeSet& set,
                                                  const std::optional<Resume>& resume, XzDecoding decoding,
                                                  PlannedUnitChecks* checks) {
    if (index.streams.empty()) return error_msg_static("the archive holds no xz stream");
    const XzStream& stream = index.streams.front();
    if (!resume) {
        return xz_walker(xz_source(stream, set, 0, decoding, checks), TarWalk());
    }
    const StreamPoint& point = *VT_TRY(stream_point_of_kind(*resume, StreamKind::Xz));
    if (point.block >= stream.blocks.size())
        return format_error("the journal's resume point names block {}, which the archive's xz stream does not hold",
                            point.block + 1);
    const XzBlock& block = stream.blocks[point.block];
    if (!block.header_read || block.start > std::numeric_limits<uint64_t>::max() / 8 || resume->bit != 8 * block.start)
        return error_msg_static("the journal's resume point is inconsistent; the archive will not be modified");
    VT_TRY(check_point_written(point.at, resume->written));
    JournalWalkState state = VT_TRY(tar_state_from_journal(point.at, point.tar_pos, resume->written));
    return xz_walker(xz_source(stream, set, point.block, decoding, checks),
                     TarWalk(std::move(state), point.tar_pos));
}

Result<std::unique_ptr<TarWalker>> open_tar_xz_walker(const TarXzFormat& format, const std::optional<Resume>& resume) {
    return open_xz_walker(format.index(), format.volumes(), resume, XzDecoding::Ahead, format.checks());
}

Result<std::unique_ptr<TarWalker>> TarXzFormat::open_walker(const std::optional<Resume>& resume) const {
    return open_tar_xz_walker(*this, resume);
}

Result<std::unique_ptr<EntryStreams>> TarXzFormat::entry_streams(uint32_t threads) const {
    (void)threads;
    return std::unique_ptr<EntryStreams>(std::make_unique<TarStreamEntries>(*this, resume_));
}

std::optional<std::string> TarXzFormat::format_blocker() const {
    if (index_.streams.empty()) return std::nullopt;
    const XzStream& stream = index_.streams.front();
    bool one_block = stream.blocks.size() < 2;
    if (stream.check.kind == XzCheckKind::None) {
        if (one_block)
            return "the archive's whole tar is inside one xz block and its blocks carry no check, so nothing of it "
                   "can be freed as it is extracted";
        return "the archive's xz blocks carry no check, so damage inside them could not be detected before the "
               "bytes behind are freed";
    }
    if (one_block)
        return "the archive's whole tar is inside one xz block, so nothing of the archive can be freed as it is "
               "extracted";
    return std::nullopt;
}

Result<OpenedArchive> plan_tar_xz(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume) {
    start_stream_progress(*volumes, resume);
    Result<XzIndex> index = parse_xz_index(*volumes, resume);
    if (!index) return stream_planning_refusal(*volumes, std::move(index).error());
    auto format = std::make_unique<TarXzFormat>(resume, std::move(*index), volumes);

    const TarXzFormat& opener = *format;
    Result<TarPlan> plan = plan_tar_stream(
        *volumes->progress,
        [&opener](const std::optional<Resume>& from) { return open_tar_xz_walker(opener, from); }, resume);
    if (!plan) return stream_planning_refusal(*volumes, std::move(plan).error());

    format->space_ = plan->space;
    return single_stream_archive(std::move(plan->entries), "tar.xz", std::move(format), *volumes);
}

bool xz_stream_holds_tar(const VolumeSet& set) {
    Result<XzIndex> index = parse_xz_index(set, std::nullopt);
    if (!index) return false;
    Result<std::unique_ptr<TarWalker>> walker = open_xz_walker(*index, set, std::nullopt, XzDecoding::Sequential, nullptr);
    if (!walker) return false;
    Result<TarEvent> event = (*walker)->next_event(std::numeric_limits<uint64_t>::max());
    return event && event->is<TarEvent::Header>();
}

}  // namespace vantrel
