#include "core/engine/tar_stream_extract.h"

#include "core/engine/background_step.h"
#include "core/engine/format_bytes.h"
#include "core/engine/output_file.h"
#include "core/engine/point_release.h"
#include "core/engine/recorded_size.h"
#include "core/engine/selection.h"
#include "core/engine/space_plan.h"
#include "core/engine/stream_file_writers.h"
#include "core/journal/journal_files.h"
#include "core/journal/json_writer.h"
#include "platform/extract_fs.h"
#include "platform/fs.h"
#include "platform/writeback_starter.h"

#include <fmt/format.h>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

namespace fs = std::filesystem;

namespace {

struct CurrentFile {
    PlanEntry entry;
    fs::path final_path;
    fs::path working;
    platform::File file;
    uint64_t written = 0;
    platform::WritebackPacer writeback;
};

// A small file gathered whole before it is handed to the writers.
struct BufferedFile {
    PlanEntry entry;
    std::vector<std::byte> data;  // what the stream gave so far
};

// A file whose bytes were all delivered, waiting for the stream's next check
// (a point) before it gets its final name: a small one held whole, a large
// one complete and closed under its working name.
struct UncheckedFile {
    PlanEntry entry;
    std::vector<std::byte> data;
    std::optional<fs::path> working;
};

// Bytes and files handed to the writers and not yet written.
constexpr size_t writers_byte_limit = 32 << 20;
constexpr size_t writers_file_limit = 256;
// Small files held in memory until their check; beyond that they wait under
// their working names, so a stream whose checks lie far apart needs no more.
constexpr size_t unchecked_byte_limit = 32 << 20;

// One flush of the destination's file system: every file finished so far,
// and the folders their names are in.
Status flush_extracted_files(const fs::path& output) {
    VT_TRY_CONTEXT(platform::sync_file_system(output), "flushing the extracted files to disk");
    return {};
}

// What a point's commit needs, taken from the walk where the point is.
struct PointCommit {
    TarResumePoint point;
    uint64_t handed = 0;                    // files handed to the writers before the point
    std::optional<platform::File> current;  // a handle on the file open at the point
    bool finished_files = false;            // files were finished since the last point
    std::set<fs::path> folders;             // changed since the last point
    std::vector<Link> links;
};

class TarStreamRun {
public:
    TarStreamRun(ExtractRequest& request, size_t index, bool same_volume, const fs::path& output,
                 uint64_t point_every)
        : request_(request), plan_(request.plan), index_(index), output_(output), point_every_(point_every),
          release_(sparse_probe_of(plan_), same_volume, 0), releasing_(release_.releasing()),
          writers_(output, stream_writer_count(logical_processors()), writers_byte_limit, writers_file_limit) {
        const Part& part = plan_.parts[index_];
        probe_size_ = sparse_probe_of(plan_).probe_size;
        remaining_ = plan_.selection ? rounded_part_size(part) : plan_.reader->as_tar_stream()->stream_layout().total;
    }

    Status check_space() {
        return ensure_space_for_next_part(request_, output_, "the archive", remaining_, releasing_ ? 1 : 0,
                                          probe_size_);
    }

    // The first space check. A walk resumed inside a file begins with that
    // file's header, whose working file is then cut back to what the journal
    // holds: taking that header first lets the check count the bytes written
    // after the point as free again.
    Status begin(TarWalker& walker) {
        const std::optional<Resume>& resume = plan_.resume;
        if (resume && resume->unit == plan_.parts[index_].start && resume->written != 0) {
            first_ = VT_TRY(checked_event(walker));
            if (auto* header = std::get_if<TarEvent::Header>(&first_->value)) {
                VT_TRY(on_header(*header));
                first_.reset();
            }
        }
        return check_space();
    }

    // Runs the walk to its end or to a pause, with every handed-over file
    // written; the part is then committed. A failure of a file handed over
    // comes before any later one in archive order.
    Result<StepEnd> walk(TarWalker& walker) {
        Result<StepEnd> end = walk_events(walker);
        Status committed = commit_.collect();
        Status written = writers_.finish();
        report_written();
        if (!committed) return std::move(committed).error();
        if (!written) return std::move(written).error();
        if (end) VT_TRY(after_commit());
        return end;
    }

    std::vector<Link> take_links() { return std::move(links_); }

    // After a stop, the working files written since the last commit go: a
    // resumed run writes them again, and a job that ends there names only the
    // one its journal knows, that of the entry the resume point lies in, which
    // holds what the commit kept and stays.
    void remove_uncommitted_working_files() {
        const std::optional<fs::path> kept = committed_working_file();
        auto remove = [&](const fs::path& working) {
            if (working != kept) (void)platform::remove_file(working);
        };
        if (current_) remove(current_->working);
        for (const UncheckedFile& file : unchecked_)
            if (file.working) remove(*file.working);
    }

    Status flush_file_system() {
        VT_TRY(flush_extracted_files(output_));
        unflushed_ = false;
        touched_.clear();
        return {};
    }

private:
    std::optional<fs::path> committed_working_file() const {
        const std::optional<Resume>& resume = request_.journal.resume;
        if (!resume || resume->unit != plan_.parts[index_].start || !resume->stream) return std::nullopt;
        const auto* file = std::get_if<TarAt::File>(&resume->stream->at.value);
        if (!file) return std::nullopt;
        return working_path_of(output_ / fs::path(file->path));
    }

    Result<StepEnd> walk_events(TarWalker& walker) {
        for (;;) {
            report_written();
            if (commit_.started() && commit_.ended()) VT_TRY(collect_commit());
            if (request_.pause && request_.pause->load() != 0) return StepEnd::Paused;
            TarEvent event = first_ ? *std::exchange(first_, std::nullopt) : VT_TRY(checked_event(walker));
            if (auto* header = std::get_if<TarEvent::Header>(&event.value)) {
                VT_TRY(on_header(*header));
            } else if (auto* data = std::get_if<TarEvent::Data>(&event.value)) {
                VT_TRY(on_data(data->bytes));
            } else if (event.is<TarEvent::EntryEnd>()) {
                VT_TRY(on_file_end());
                // Bytes the stream has checked already need no point before their files are named.
                if (walker.delivered_checked()) VT_TRY(name_checked_files());
            } else if (event.is<TarEvent::Point>()) {
                VT_TRY(on_point(walker));
            } else {
                if (current_ || buffered_) return error_msg_static("the tar stream ended inside a file");
                // The walk ends only after the stream's last check.
                VT_TRY(name_checked_files());
                return StepEnd::Done;
            }
        }
    }

    // Planning decoded the whole stream, so a stream that now fails to decode
    // or to check is not the archive that was planned.
    static Result<TarEvent> checked_event(TarWalker& walker) {
        Result<TarEvent> event = walker.next_event(extract_buffer_size);
        if (event || event.error().is(ErrorKind::Io) || event.error().is(ErrorKind::Paused) ||
            event.error().is(ErrorKind::OutOfMemory))
            return event;
        EngineError error = std::move(event).error();
        if (!error.is(ErrorKind::Damaged)) error = damaged(std::move(error));
        return std::move(error).mark(ErrorMark::ChangedAfterPlanning).add_context(std::string(archive_changed_text));
    }

    // Progress of the handed-over files, reported on this thread.
    void report_written() {
        const uint64_t n = writers_.take_written();
        if (n != 0 && request_.on_progress) request_.on_progress(n);
    }

    bool selected(const fs::path& path) const {
        if (!plan_.selection) return true;
        for (const fs::path& p : plan_.selection->paths)
            if (path_selected_by(path, p)) return true;
        return false;
    }

    Status on_header(const TarEvent::Header& header) {
        const PlanEntry& entry = header.entry;
        if (!selected(entry.path)) {
            skipping_ = entry.kind.is_file();
            return {};
        }
        current_.reset();
        buffered_.reset();
        if (entry.kind.is_file() && header.written == 0 && entry.size <= handed_over_file_limit) {
            buffered_ = BufferedFile{entry, {}};
            buffered_->data.reserve(entry.size);
            return {};
        }
        const fs::path final_path = output_ / entry.path;
        Status begun = [&]() -> Status {
            if (entry.kind.is_file()) {
                current_ = VT_TRY(open_current_file(entry, header.written));
            } else if (entry.kind.is_folder()) {
                writers_.wait_for_path(entry.path, true);
                VT_TRY(platform::make_dirs(final_path));
                add_entry_folders(entry, output_, touched_);
            } else if (entry.kind.is_symlink()) {
                std::string target;
                if (header.link_target)
                    target.assign(reinterpret_cast<const char*>(header.link_target->data()), header.link_target->size());
                VT_TRY(check_link_target(target));
                links_.push_back(Link{entry.path.string(), std::move(target), false});
            } else if (const PlanPath* target = entry.kind.hard_link_target()) {
                links_.push_back(Link{entry.path.string(), target->string(), true});
            }
            return {};
        }();
        return std::move(begun).context(extracting_context(entry));
    }

    Status on_data(std::span<const std::byte> bytes) {
        if (skipping_) return {};
        const uint64_t n = bytes.size();
        if (buffered_) {
            BufferedFile& file = *buffered_;
            if (n > file.entry.size - file.data.size())
                return larger_than_recorded().add_context(extracting_context(file.entry));
            file.data.insert(file.data.end(), bytes.begin(), bytes.end());
        } else {
            if (!current_) return error_msg_static("the tar stream holds data outside a file");
            CurrentFile& file = *current_;
            VT_TRY_CONTEXT(file.file.write_all_at(file.written, bytes), extracting_context(file.entry));
            file.written += n;
            // The disk starts on a long file while the walk goes on, so the
            // flush before the next commit or at the end has less left to do.
            file.writeback.written_up_to(file.file, file.written);
            if (request_.on_progress) request_.on_progress(n);
        }
        remaining_ = remaining_ > n ? remaining_ - n : 0;
        since_ += n;
        if (releasing_ && since_ >= point_every_ && since_ - last_poll_ >= space_poll_spacing) {
            const uint64_t available = VT_TRY(space_above_reserve(request_, output_));
            last_poll_ = since_;
            if (available < min_space_without_point)
                return no_space(fmt::format(
                    "not enough disk space to continue: the compressed data has no resume point in the last {}, so "
                    "its space cannot be released yet. {} more is required (the remainder of the archive). Progress "
                    "is saved; free up space and resume the extraction.",
                    format_bytes(since_), format_bytes(remaining_)));
        }
        return {};
    }

    Status on_file_end() {
        if (skipping_) {
            skipping_ = false;
            return {};
        }
        if (buffered_) return hand_over_buffered();
        if (!current_) return error_msg_static("the tar stream ends a file it never began");
        CurrentFile file = std::move(*current_);
        current_.reset();
        Status finished = [&]() -> Status {
            if (file.written != file.entry.size) return smaller_than_recorded();
            writeback_.start(file.file);
            return complete_output_file(file.file, file.entry, FileFlush::Started);
        }();
        VT_TRY(std::move(finished).context(extracting_context(file.entry)));
        file_finished(file.entry);
        unchecked_.push_back(UncheckedFile{std::move(file.entry), {}, std::move(file.working)});
        return {};
    }

    Status hand_over_buffered() {
        BufferedFile file = std::move(*buffered_);
        buffered_.reset();
        if (file.data.size() != file.entry.size)
            return smaller_than_recorded().add_context(extracting_context(file.entry));
        file_finished(file.entry);
        unchecked_bytes_ += file.data.size();
        unchecked_.push_back(UncheckedFile{std::move(file.entry), std::move(file.data), std::nullopt});
        if (unchecked_bytes_ > unchecked_byte_limit) return park_unchecked();
        return {};
    }

    // The held small files go to their working names, to wait there.
    Status park_unchecked() {
        for (UncheckedFile& file : unchecked_) {
            if (file.working) continue;
            Status parked = [&]() -> Status {
                CurrentFile out = VT_TRY(open_current_file(file.entry, 0));
                VT_TRY(out.file.write_all_at(0, file.data));
                writeback_.start(out.file);
                VT_TRY(complete_output_file(out.file, file.entry, FileFlush::Started));
                file.working = std::move(out.working);
                return {};
            }();
            VT_TRY(std::move(parked).context(extracting_context(file.entry)));
            unchecked_bytes_ -= file.data.size();
            file.data = {};
        }
        return {};
    }

    // Every byte delivered so far passed the stream's check: the files that
    // waited for it get their final names, in archive order.
    Status name_checked_files() {
        for (UncheckedFile& file : unchecked_) {
            if (!file.working) {
                VT_TRY(writers_.hand_over(std::move(file.entry), std::move(file.data)));
                continue;
            }
            writers_.wait_for_path(file.entry.path, false);
            VT_TRY(platform::rename_replace(*file.working, output_ / file.entry.path).context(extracting_context(file.entry)));
        }
        unchecked_.clear();
        unchecked_bytes_ = 0;
        return {};
    }

    void file_finished(const PlanEntry& entry) {
        unflushed_ = true;
        add_entry_folders(entry, output_, touched_);
        const uint64_t slack = round_up_4096(entry.size) - entry.size;
        remaining_ = remaining_ > slack ? remaining_ - slack : 0;
        since_ += slack;
    }

    // A point inside a gathered file: what it holds so far goes to its working
    // file, and the walk writes the rest itself, as for a large file.
    Status write_buffered_now() {
        BufferedFile file = std::move(*buffered_);
        buffered_.reset();
        Status begun = [&]() -> Status {
            CurrentFile current = VT_TRY(open_current_file(file.entry, 0));
            VT_TRY(current.file.write_all_at(0, file.data));
            current.written = file.data.size();
            current_ = std::move(current);
            return {};
        }();
        VT_TRY(std::move(begun).context(extracting_context(file.entry)));
        if (request_.on_progress) request_.on_progress(current_->written);
        return {};
    }

    // A file the walk writes itself, once no handed-over file is at its path.
    Result<CurrentFile> open_current_file(const PlanEntry& entry, uint64_t written) {
        writers_.wait_for_path(entry.path, false);
        const fs::path final_path = output_ / entry.path;
        VT_TRY(platform::make_dirs(final_path.parent_path()));
        const fs::path working = working_path_of(final_path);
        platform::File file = VT_TRY(reopen_partial_output(final_path, working, written));
        return CurrentFile{entry, final_path, working, std::move(file), written,
                           platform::WritebackPacer(writeback_, written)};
    }

    // The point's commit runs beside the walk when the free space holds the
    // rest of the output anyway, so releasing later cannot run the disk
    // full; otherwise the walk waits for it, as the space plan expects.
    Status on_point(const TarWalker& walker) {
        VT_TRY(name_checked_files());
        if (since_ < point_every_ || plan_.selection) return {};
        VT_TRY(collect_commit());
        PointCommit job{VT_TRY(walker.resume_point()), 0, std::nullopt, false, {}, {}};
        if (buffered_) VT_TRY(write_buffered_now());
        job.handed = writers_.handed();
        if (current_) {
            job.current = VT_TRY_CONTEXT(current_->file.duplicate(), "flushing the extracted file to disk");
            add_entry_folders(current_->entry, output_, touched_);
        }
        job.finished_files = std::exchange(unflushed_, false);
        job.folders = std::move(touched_);
        touched_.clear();
        job.links = std::move(links_);
        links_.clear();
        since_ = 0;
        last_poll_ = 0;

        const uint64_t available = VT_TRY(space_above_reserve(request_, output_));
        if (available < remaining_ + point_every_) {
            VT_TRY(commit_point(std::move(job)));
            return after_commit();
        }
        commit_.start([this, job = std::make_shared<PointCommit>(std::move(job))] {
            return commit_point(std::move(*job));
        });
        return {};
    }

    // Flush, commit, and only then release what lies before the point. The
    // walk touches none of what this changes until the commit is collected.
    Status commit_point(PointCommit job) {
        // Every file finished before the point is complete on disk before its commit.
        VT_TRY(writers_.finish_first(job.handed));
        if (job.current) VT_TRY_CONTEXT(job.current->sync(), "flushing the extracted file to disk");
        // The files finished since the last point must keep their data and
        // names once the compressed bytes they came from are released.
        if (job.finished_files)
            VT_TRY(flush_extracted_files(output_));
        else
            VT_TRY(sync_folders(job.folders));

        Journal& journal = request_.journal;
        const size_t links_before = journal.links.size();
        journal.links.insert(journal.links.end(), std::make_move_iterator(job.links.begin()),
                             std::make_move_iterator(job.links.end()));
        std::optional<Resume> before = std::exchange(
            journal.resume,
            Resume{plan_.parts[index_].start, job.point.written, job.point.bit, 0, std::move(job.point.stream)});
        // A point that is not on disk is not kept: a stop reports the journal as the disk holds it.
        if (Status saved = save_journal(journal, request_.paths); !saved) {
            journal.links.resize(links_before);
            journal.resume = std::move(before);
            return saved;
        }
        plan_.resume = journal.resume;

        const uint64_t end = job.point.bit / 8;
        if (VT_TRY(release_.release_before(*plan_.volumes, end))) released_to_ = end;
        committed_ = true;
        return {};
    }

    Status collect_commit() {
        VT_TRY(commit_.collect());
        return after_commit();
    }

    // Back on the walk's thread once a commit succeeded: what it released is
    // reported, and the space for the rest is checked again.
    Status after_commit() {
        if (!std::exchange(committed_, false)) return {};
        releasing_ = release_.releasing();
        if (const auto end = std::exchange(released_to_, std::nullopt); end && request_.on_archive_left)
            request_.on_archive_left(plan_.length > *end ? plan_.length - *end : 0);
        return check_space();
    }

    ExtractRequest& request_;
    ArchivePlan& plan_;
    size_t index_;
    fs::path output_;
    uint64_t point_every_;
    PointRelease release_;
    bool releasing_;  // the walk's copy of release_.releasing(), kept while a commit runs
    bool committed_ = false;               // a commit's after-steps are due
    std::optional<uint64_t> released_to_;  // set by a commit that released archive bytes
    uint64_t probe_size_ = 0;
    uint64_t remaining_ = 0;
    uint64_t since_ = 0;
    uint64_t last_poll_ = 0;
    bool skipping_ = false;
    bool unflushed_ = false;  // a file was finished since the last flush
    // The walk's own files start their write-back here: on a busy disk
    // starting it waits, and the decoders would wait with the walk.
    platform::WritebackStarter writeback_;
    std::optional<CurrentFile> current_;
    std::optional<BufferedFile> buffered_;
    std::optional<TarEvent> first_;  // taken by begin and not yet handled
    std::deque<UncheckedFile> unchecked_;  // in archive order
    size_t unchecked_bytes_ = 0;           // held in memory among them
    std::vector<Link> links_;
    std::set<fs::path> touched_;  // folders changed since the last point
    StreamFileWriters writers_;   // its threads stop before the rest goes
    BackgroundStep commit_;       // last: stops first, as it waits for the writers
};

}  // namespace

Result<StepEnd> extract_tar_stream(ExtractRequest& request, size_t index, const TarStreamOpener& opener,
                                   bool same_volume, const fs::path& output, uint64_t point_every) {
    ArchivePlan& plan = request.plan;
    const Part& part = plan.parts[index];
    std::optional<Resume> resume;
    if (plan.resume && plan.resume->unit == part.start) resume = plan.resume;
    std::unique_ptr<TarWalker> walker = VT_TRY(opener.open_walker(resume));

    const std::string what = describe_part(part);
    TarStreamRun run(request, index, same_volume, output, point_every);
    Result<StepEnd> walked = [&]() -> Result<StepEnd> {
        VT_TRY(run.begin(*walker));
        StepEnd end = VT_TRY(run.walk(*walker));
        if (end == StepEnd::Done) VT_TRY(run.flush_file_system());
        return end;
    }();
    if (!walked || *walked == StepEnd::Paused) run.remove_uncommitted_working_files();
    if (!walked) return disk_full_error(std::move(walked).error(), what);
    if (*walked == StepEnd::Paused) return StepEnd::Paused;
    VT_TRY(shrink_archive(request, index, index + 1, run.take_links(), output, true));
    return StepEnd::Done;
}

}  // namespace vantrel
