/*
 * Decodes one entry buffer by buffer into a working file and, once enough output has gathered,
 * turns the decoder's position into a resume point. extract_large_entry_if_due picks the entry,
 * extract_entry_with_points drives one EntryRun over it and commits the finished part through
 * shrink_archive. The plan's resume and the journal's resume have to name the same point: the
 * first seeds a run and decides whether a failed working file may be deleted, the second is what a
 * later run finds on disk.
 */
#include "core/engine/entry_resume.h"

#include "core/archive/zip/zip_entry_resume.h"
#include "core/engine/batch.h"
#include "core/engine/format_bytes.h"
#include "core/engine/output_file.h"
#include "core/engine/point_release.h"
#include "core/engine/recorded_size.h"
#include "core/engine/space_plan.h"
#include "core/journal/journal_files.h"
#include "platform/extract_fs.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <libdeflate.h>

#include <utility>
#include <vector>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// Serves a single attempt at one part: write() is called once, and abandon() only if it failed. It
// keeps references into the request, which must outlive it, and changes both the journal and the
// plan at every point.
class EntryRun {
public:
    EntryRun(ExtractRequest& request, size_t index, const StoredRange& range, const fs::path& output,
             bool same_volume, EntryPointSpacing spacing)
        : request_(request), plan_(request.plan), part_(plan_.parts[index]), entry_(part_.entries.front()),
          range_(range), output_(output), spacing_(spacing),
          release_(sparse_probe_of(plan_), same_volume, range.start) {
        probe_size_ = sparse_probe_of(plan_).probe_size;
        // A resume recorded for another part is ignored here, and the entry starts from its first
        // byte.
        if (plan_.resume && plan_.resume->unit == part_.start) {
            written_ = plan_.resume->written;
            bit_ = plan_.resume->bit;
            crc_ = plan_.resume->crc;
        } else {
            // Positions are counted in bits because a deflate block can begin inside a byte: data
            // starting at byte 1000 starts at bit 8000.
            bit_ = range.start * 8;
        }
        fresh_ = written_ == 0 && !plan_.resume;
    }

    // Writes the entry to its end (the file then has its final name) or to a pause.
    Result<StepEnd> write() {
        final_path_ = output_ / entry_.path;
        working_ = working_path_of(final_path_);
        VT_TRY(platform::make_dirs(final_path_.parent_path()));
        file_ = VT_TRY(reopen_partial_output(final_path_, working_, written_));
        opened_ = true;
        std::vector<uint8_t> window;
        if (range_.deflated && written_ != 0) {
            // Deflate data can refer back to earlier output, so a decoder started midway needs the
            // last bytes written before the point. With only 100 bytes written, the window is
            // those 100, read from offset 0.
            const uint64_t count = std::min<uint64_t>(written_, deflate_window_size);
            window.resize(count);
            auto bytes = std::as_writable_bytes(std::span(window));
            size_t got = VT_TRY(file_.read_full_at(written_ - count, bytes));
            if (got != count) return error_msg_static("the partly extracted file is shorter than the journal records");
        }
        EntryDecoder decoder = VT_TRY(resume_entry_decoder(open_volume_reader(*plan_.volumes), range_, bit_, window));
        VT_TRY(check_space());

        std::vector<std::byte> buffer(extract_buffer_size);
        for (;;) {
            // Nothing is committed on a pause, so output written since the last point is decoded
            // again by the next run.
            if (request_.pause && request_.pause->load() != 0) {
                (void)file_.close();
                return StepEnd::Paused;
            }
            const size_t n = VT_TRY(read_entry_data(decoder, buffer));
            if (n == 0) break;
            written_ += n;
            // Checked before the write, so data beyond the recorded size never reaches the file.
            if (written_ > entry_.size) return larger_than_recorded();
            const auto bytes = std::span(buffer).first(n);
            VT_TRY(file_.write_all_at(written_ - n, bytes));
            crc_ = static_cast<uint32_t>(libdeflate_crc32(crc_, bytes.data(), n));
            if (request_.on_progress) request_.on_progress(n);
            since_ += n;
            // At the entry's end no point is taken, since the part's own commit follows. Without a
            // usable position since_ keeps growing, so each later buffer tries again.
            if (since_ < spacing_.point_every || written_ == entry_.size) continue;
            if (std::optional<uint64_t> bit = entry_resume_bit(decoder)) {
                bit_ = *bit;
                VT_TRY(take_point());
            } else {
                VT_TRY(check_space_without_point());
            }
        }
        if (written_ != entry_.size) return smaller_than_recorded();
        // The checksum travels in the resume point, so it covers the whole entry even when several
        // runs wrote it.
        if (range_.crc32 && crc_ != *range_.crc32) return damaged(error_msg_static("its data is damaged (CRC mismatch)"));
        opened_ = false;
        VT_TRY(finish_output_file(std::move(file_), working_, final_path_, entry_));
        return StepEnd::Done;
    }

    // After a failure: the working file goes only when no point refers to it.
    void abandon() {
        if (!opened_) return;
        (void)file_.close();
        // take_point sets the plan's resume, so after the first saved point the file is kept.
        if (fresh_ && !plan_.resume) (void)platform::remove_file(working_);
    }

private:
    uint64_t remaining() const { return entry_.size > written_ ? entry_.size - written_ : 0; }

    Status check_space() {
        // While archive bytes are being released, the need is capped: with a probe size of 1 MiB,
        // 10 GiB remaining asks for 2 + 257 = 259 MiB.
        return ensure_space_for_next_part(request_, output_, describe_part(part_), remaining(), release_.releasing() ? 1 : 0,
                                          probe_size_);
    }

    Status check_space_without_point() {
        const uint64_t available = VT_TRY(space_above_reserve(request_, output_));
        if (available >= spacing_.min_space_without_point) return {};
        return no_space(fmt::format(
            "not enough disk space to continue: the compressed data of this entry has no resume point in the last "
            "{}, so its archive space cannot be released yet. {} more is required (the remainder of this file). "
            "Progress is saved; free up space and resume the extraction.",
            format_bytes(since_), format_bytes(remaining())));
    }

    // Flush, commit, and only then release what lies before the point.
    Status take_point() {
        // The journal is about to promise written_ bytes, so they must be on disk first; released
        // archive bytes cannot be decoded again.
        VT_TRY_CONTEXT(file_.sync(), "flushing the extracted file to disk");
        Journal& journal = request_.journal;
        std::optional<Resume> before =
            std::exchange(journal.resume, Resume{part_.start, written_, bit_, crc_, std::nullopt});
        // A point that is not on disk is not kept: a stop reports the journal as the disk holds it.
        if (Status saved = save_journal(journal, request_.paths); !saved) {
            journal.resume = std::move(before);
            return saved;
        }
        plan_.resume = journal.resume;
        // Division rounds down and keeps the byte holding the point: bit 8005 releases up to byte
        // 1000, which contains bits 8000 to 8007.
        VT_TRY(release_.release_before(*plan_.volumes, bit_ / 8));
        // Measured after the release, so the space just freed counts.
        VT_TRY(check_space());
        since_ = 0;
        return {};
    }

    ExtractRequest& request_;
    ArchivePlan& plan_;
    const Part& part_;
    const PlanEntry& entry_;
    StoredRange range_;
    fs::path output_;
    EntryPointSpacing spacing_;
    fs::path final_path_;
    fs::path working_;
    platform::File file_;
    bool opened_ = false;
    bool fresh_ = false;
    PointRelease release_;
    uint64_t probe_size_ = 0;
    uint64_t written_ = 0;
    // Where the last point lies in the archive, not where the decoder currently is.
    uint64_t bit_ = 0;
    uint32_t crc_ = 0;
    uint64_t since_ = 0;
};

}  // namespace

Result<StepEnd> extract_entry_with_points(ExtractRequest& request, size_t index, const StoredRange& range,
                                          const fs::path& output, bool same_volume, EntryPointSpacing spacing) {
    const Part& part = request.plan.parts[index];
    const std::string what = describe_part(part);
    EntryRun run(request, index, range, output, same_volume, spacing);
    Result<StepEnd> wrote = run.write();
    if (!wrote) {
        run.abandon();
        EngineError error = std::move(wrote).error();
        error.add_context(extracting_context(part.entries.front()));
        return disk_full_error(std::move(error), what);
    }
    if (*wrote == StepEnd::Paused) return StepEnd::Paused;
    VT_TRY(shrink_archive(request, index, index + 1, {}, output));
    return StepEnd::Done;
}

Result<std::optional<StepEnd>> extract_large_entry_if_due(ExtractRequest& request, const RunCosts& costs, size_t index,
                                                          const fs::path& output, bool same_volume) {
    ArchivePlan& plan = request.plan;
    const Part& part = plan.parts[index];
    const bool resumed = plan.resume && plan.resume->unit == part.start;
    std::optional<StoredRange> range = part_stored_range(plan, index, same_volume);
    if (resumed) {
        // Falling back to a batch would start the entry over, though its earlier archive bytes may
        // already be released.
        if (!range)
            return format_error("the journal records '{}' as partially extracted, but it cannot be resumed",
                                part.entries.empty() ? std::string() : part.entries.front().path.string());
    } else {
        // Releasing archive space helps only if it frees room on the destination's volume.
        if (!range || !same_volume) return std::optional<StepEnd>();
        // Where its batch fits, the entry goes as one.
        const uint64_t available = VT_TRY(space_above_reserve(request, output));
        const uint64_t room = batch_commit_room(request, costs.disk, index, index + 1);
        // The first test keeps the unsigned subtraction from wrapping. With 10 units available, a
        // cost of 9 and a commit room of 2, the remaining 1 is too little and the entry is written
        // alone.
        if (available >= costs.parts.at(index) && available - costs.parts.at(index) >= room)
            return std::optional<StepEnd>();
    }
    StepEnd end = VT_TRY(extract_entry_with_points(request, index, *range, output, same_volume));
    return std::optional<StepEnd>(end);
}

}  // namespace vantrel
