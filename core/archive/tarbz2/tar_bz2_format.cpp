#include "core/archive/tarbz2/tar_bz2_format.h"

#include "core/archive/storage/volume_reader.h"
#include "core/archive/tar/tar_plan.h"
#include "core/archive/tar/tar_walk.h"
#include "core/archive/tarbz2/bzip2_reader.h"
#include "core/archive/tar/stream_point_check.h"
#include "core/archive/tar/tar_stream_entries.h"
#include "core/archive/tarxz/ahead_unit_source.h"
#include "core/archive/zip/cp437.h"

#include <limits>
#include <string_view>

namespace vantrel {
namespace {

class Bzip2TarSource final : public TarDecompressor {
public:
    explicit Bzip2TarSource(Bzip2Reader bzip2) : bzip2_(std::move(bzip2)) {}
    Result<size_t> read(std::span<std::byte> buf) override { return scan_bzip2_blocks(bzip2_, buf); }
    // A block's decoded bytes are handed out where they lie.
    Result<std::span<const std::byte>> view(std::span<std::byte> scratch) override {
        return view_bzip2_blocks(bzip2_, scratch.size());
    }
    bool at_resume_point() const override { return bzip2_.can_take_point(); }
    const Bzip2Reader& bzip2() const { return bzip2_; }

private:
    Bzip2Reader bzip2_;
};

class TarBz2Walker final : public TarWalker {
public:
    TarBz2Walker(Bzip2Reader bzip2, TarWalk walk) : source_(std::move(bzip2)), walk_(std::move(walk)) {}

    Result<TarEvent> next_event(uint64_t max) override {
        at_point_ = false;
        TarEvent event = VT_TRY(advance_tar_walker(walk_, source_, max));
        at_point_ = event.is<TarEvent::Point>();
        return event;
    }

    // Only right after a Point: elsewhere the reader may stand between blocks
    // while decoded bytes still wait in the walk's chunk, and a point taken
    // there would skip them on the resume.
    Result<TarResumePoint> resume_point() const override {
        JournalTarAt position = walk_.journal_position();
        const Bzip2Reader& bzip2 = source_.bzip2();
        if (!at_point_ || !bzip2.can_take_point()) return error_msg_static("the bzip2 stream cannot be resumed here");
        StreamPoint stream;
        stream.kind = StreamKind::Bzip2;
        stream.member_start = bzip2.at_stream_start();
        stream.level = bzip2.level();
        stream.combined_crc = bzip2.combined_crc();
        stream.tar_pos = walk_.tar_pos();
        stream.at = std::move(position.at);
        return TarResumePoint{position.written, bzip2.block_start(), std::move(stream)};
    }

    std::optional<uint64_t> resume_offset() const override { return source_.bzip2().resume_offset(); }

private:
    Bzip2TarSource source_;
    TarWalk walk_;
    bool at_point_ = false;
};

// A test reads and changes nothing, so the reader's findings say so.
class Bzip2TestEntries final : public EntryStreams {
public:
    Bzip2TestEntries(const TarStreamOpener& opener, const std::optional<Resume>& resume) : entries_(opener, resume) {}
    Status stream_part(const Part& part, EntrySink& sink) override {
        Status streamed = entries_.stream_part(part, sink);
        if (!streamed) return bzip2_archive_untouched(std::move(streamed).error());
        return streamed;
    }

private:
    TarStreamEntries entries_;
};

// Where the journal's point puts the reader, after checking that it can be a
// point this reader took: at a stream start a whole byte and no blocks yet.
Result<Bzip2Start> journal_start(const Resume& resume, const StreamPoint& stream, uint64_t end) {
    VT_TRY(check_point_written(stream.at, resume.written));
    if (!stream.combined_crc)
        return error_msg_static("the journal lacks the bzip2 combined CRC; restore the original journal before resuming");
    if (!stream.level)
        return error_msg_static("the journal lacks the bzip2 level; restore the original journal before resuming");
    bool bad_level = *stream.level < 1 || *stream.level > 9;
    bool bad_stream_start = stream.member_start && (resume.bit % 8 != 0 || *stream.combined_crc != 0);
    if (end < resume.bit / 8 || bad_level || bad_stream_start)
        return error_msg_static(
            "the journal's bzip2 resume point is inconsistent; the archive was not changed. Restore the original "
            "journal before resuming");
    return Bzip2Start{resume.bit, *stream.level, *stream.combined_crc, stream.member_start};
}

// A walker over the set. Blocks are decoded ahead where the pool has threads
// to spare: from `known` when it lists them, else as the search finds them;
// `record` collects the walk's blocks. `head`: the output of the first blocks
// an earlier walk kept, taken where it starts where this walk does; with
// `keep`, this walk keeps its first ones in `head`.
Result<std::unique_ptr<TarWalker>> open_bzip2_walker(const VolumeSet& set, const std::optional<Resume>& resume,
                                                     std::shared_ptr<const Bzip2BlockList> known,
                                                     std::shared_ptr<Bzip2BlockList> record,
                                                     std::shared_ptr<Bzip2HeadBlocks> head, bool keep) {
    uint64_t end = recorded_length(set.list());
    Bzip2Start start;
    std::optional<JournalWalkState> state;
    uint64_t tar_pos = 0;
    if (resume) {
        const StreamPoint& stream = *VT_TRY(stream_point_of_kind(*resume, StreamKind::Bzip2));
        start = VT_TRY(journal_start(*resume, stream, end));
        state = VT_TRY(tar_state_from_journal(stream.at, stream.tar_pos, resume->written));
        tar_pos = stream.tar_pos;
    }
    Bzip2Reader bzip2 = open_bzip2_reader(open_volume_reader(set), end, start);
    // The pool decodes the blocks after the kept ones.
    uint64_t ahead_from = start.bit;
    bool kept = false;
    if (head && keep) {
        bzip2.keep_head(std::move(head));
    } else if (head && known && known->first_at_or_after(start.bit) == head->begin() && head->begin()) {
        ahead_from = *head->end();
        kept = true;
        bzip2.use_head(std::move(head));
    }
    // The block count is not known before the walk; any archive may have many.
    if (worth_decoding_ahead(std::numeric_limits<uint64_t>::max())) {
        std::unique_ptr<Bzip2BlocksAhead> ahead = Bzip2BlocksAhead::listed(std::move(known), ahead_from);
        // Past the kept blocks, a complete list holds every block left.
        if (!ahead && !kept) ahead = Bzip2BlocksAhead::searching(start.bit, start.level);
        if (ahead) bzip2.decode_ahead(std::move(ahead));
    }
    if (record) bzip2.record_blocks(std::move(record));
    TarWalk walk = state ? TarWalk(std::move(*state), tar_pos) : TarWalk();
    return std::unique_ptr<TarWalker>(std::make_unique<TarBz2Walker>(std::move(bzip2), std::move(walk)));
}

}  // namespace

Result<std::unique_ptr<TarWalker>> open_tar_bz2_walker(const TarBz2Format& format,
                                                       const std::optional<Resume>& resume) {
    return open_bzip2_walker(format.volumes(), resume, format.planned_blocks(), nullptr, format.planned_head(), false);
}

Result<std::unique_ptr<TarWalker>> TarBz2Format::open_walker(const std::optional<Resume>& resume) const {
    return open_tar_bz2_walker(*this, resume);
}

Result<std::unique_ptr<EntryStreams>> TarBz2Format::entry_streams(uint32_t threads) const {
    (void)threads;
    return std::unique_ptr<EntryStreams>(std::make_unique<Bzip2TestEntries>(*this, resume_));
}

Result<OpenedArchive> plan_tar_bz2(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume) {
    start_stream_progress(*volumes, resume);
    auto format = std::make_unique<TarBz2Format>(resume, volumes);

    auto blocks = std::make_shared<Bzip2BlockList>();
    auto head = std::make_shared<Bzip2HeadBlocks>();
    const VolumeSet& set = *volumes;
    Result<TarPlan> plan = plan_tar_stream(
        *volumes->progress,
        [&set, &blocks, &head](const std::optional<Resume>& from) {
            return open_bzip2_walker(set, from, nullptr, blocks, head, true);
        },
        resume);
    if (!plan) return stream_planning_refusal(*volumes, bzip2_archive_untouched(std::move(plan).error()));

    format->space_ = plan->space;
    if (blocks->complete()) {
        format->blocks_ = std::move(blocks);
        format->head_ = std::move(head);
    }
    return single_stream_archive(std::move(plan->entries), "tar.bz2", std::move(format), *volumes);
}

}  // namespace vantrel
