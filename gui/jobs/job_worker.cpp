#include "gui/jobs/job_worker.h"

#include "core/archive/format_detection.h"
#include "core/engine/damage_way_out.h"
#include "core/engine/destination.h"
#include "core/engine/driver.h"
#include "core/engine/finishing.h"
#include "core/engine/keep_archive.h"
#include "core/engine/leftovers.h"
#include "core/engine/own_outputs.h"
#include "core/engine/password_proof.h"
#include "core/engine/restore.h"
#include "core/engine/space_plan.h"
#include "core/engine/test_entries.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_files.h"
#include "core/out_of_memory.h"
#include "core/session/session.h"
#include "core/sfv/sfv_verify.h"
#include "gui/jobs/failure_sentence.h"
#include "gui/jobs/job_prompts.h"
#include "otherformats/libarchive_reader.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace vantrel::gui::jobs {

namespace {

namespace fs = std::filesystem;
namespace ev = job_event;
using otherformats::LibarchiveFault;

bool journal_exists(const JournalPaths& paths) { return platform::lstat_path(paths.journal).ok(); }

uint64_t file_size_or_zero(const fs::path& path) {
    std::error_code failure;
    const uint64_t size = fs::file_size(path, failure);
    return failure ? 0 : size;
}

uint64_t plan_entry_count(const ArchivePlan& plan) {
    uint64_t count = 0;
    for (const Part& part : plan.parts) count += part.entries.size();
    return count;
}

// Formats only the reader over libarchive reads; a journal always means the engine.
bool read_through_libarchive(const fs::path& first_volume, const JournalPaths& paths) {
    return !journal_exists(paths) && !detect_archive_format(first_volume) &&
           otherformats::probe_with_libarchive(first_volume);
}

class EnginePrompt final : public PasswordPrompt {
public:
    EnginePrompt(const PasswordAsk& ask, const JobControl& control) : ask_(ask), control_(control) {}
    // After a stop no question comes: the job ends as a cancelled prompt ends it.
    std::optional<std::string> ask_password(bool previous_wrong) override {
        return ask_ && !is_stop_requested(control_) ? ask_(previous_wrong) : std::nullopt;
    }
    // The windows have no text for a slow proof; the reading counters move meanwhile.
    void slow_check_notice(const Part&, uint64_t) override {}

private:
    const PasswordAsk& ask_;
    const JobControl& control_;
};

class Worker {
public:
    Worker(const JobRequest& request, const std::shared_ptr<JobControl>& control, const JobEventSink& sink,
           const WorkerPrompts& prompts)
        : request_(request), control_(control), sink_(sink), prompts_(prompts) {}

    void run() {
        post(ev::Begin{});
        // No exception leaves the worker's thread: a failed allocation ends the job with its error.
        Status ran = in_memory("go on", [this] {
            std::visit([this](const auto& job) { run_job(job); }, request_);
            return ok_status();
        });
        if (!ran) fail(std::move(ran).error());
    }

private:
    void post(JobEvent event) {
        if (sink_) sink_(std::move(event));
    }

    bool pause_set() const { return is_pause_set(*control_); }
    bool stop_requested() const { return is_stop_requested(*control_); }

    // A Cancel or close before anything was written: the archive is as it was,
    // or as the journal's last commit left it.
    void cancelled() {
        const std::optional<StopPoint> left = journal_stop();
        ev::Failed failed;
        failed.resumable = left.has_value();
        failed.cancelled = true;
        failed.restarts = left && left->restarts();
        failed.destination = destination_;
        post(std::move(failed));
    }

    // The point after which a stop can only pause; false (the job ended
    // cancelled) when the stop came first.
    bool may_write() {
        if (begin_writing(*control_)) return true;
        cancelled();
        return false;
    }

    // A failed test is damage, unless memory ran out.
    static EngineError damage_line(EngineError error) {
        if (error.is(ErrorKind::OutOfMemory)) return error;
        return error_context_static(std::move(error), "the archive is damaged");
    }

public:
    // Every failure ends here: a pause travels as its own kind, a cancelled
    // password prompt leaves the engine's password errors and shows no text.
    void fail(EngineError error, const StopPoint* at = nullptr,
              const RunNewFolders& new_folders = {}) {
        if (stop_requested()) return cancelled();
        // Outside the extraction step nothing was written: the journal tells what its commits hold.
        std::optional<StopPoint> stop = journal_stop();
        if (at && stop) stop = *at;
        const std::optional<JournalPaths> paths = extraction_journal();
        if (error.chain_has(ErrorKind::Paused)) return post(paused_event(stop, paths && restore_accepts(*paths)));
        // Settled before restore is asked: damage before any commit ends the job and its journal.
        std::optional<DamagedAt> damage;
        if (at && stop && paths) {
            damage = settle_damage_stop(error, *stop, *paths, new_folders);
        } else if (!at && error.chain_has(ErrorKind::Damaged)) {
            // A stream that changed while the run was stopped, met by the resumed
            // run's planning or by restore's check: the same way out.
            const std::optional<JournalPaths> journal = archive_journal();
            if (journal) damage = settle_resume_planning_damage(error, *journal);
            if (damage) stop = journal_stop_point(*journal);
        }
        ev::Failed failed = failed_event(error, stop, std::move(damage), paths && restore_accepts(*paths));
        failed.destination = destination_;
        post(std::move(failed));
    }

private:
    std::optional<JournalPaths> extraction_journal() const {
        return std::holds_alternative<ExtractJob>(request_) ? archive_journal() : std::nullopt;
    }

    // The journal of the archive an extraction or a restore works on.
    std::optional<JournalPaths> archive_journal() const {
        const fs::path* archive = nullptr;
        if (const auto* job = std::get_if<ExtractJob>(&request_)) archive = &job->archive;
        if (const auto* job = std::get_if<RestoreJob>(&request_)) archive = &job->archive;
        if (!archive) return std::nullopt;
        auto resolved = resolve_journal_paths(*archive);
        if (!resolved) return std::nullopt;
        return std::move(resolved->second);
    }

    // What the journal of an extraction keeps; none without one (nothing to resume).
    std::optional<StopPoint> journal_stop() const {
        const std::optional<JournalPaths> paths = extraction_journal();
        return paths ? journal_stop_point(*paths) : std::nullopt;
    }

    PasswordAccepted password_accepted() {
        return [this](const std::string& password) { post(ev::PasswordChosen{password}); };
    }

    // Runs a libarchive operation, asking for another password after each
    // missing or refused one; an unanswered prompt leaves PasswordNeeded.
    template <typename T, typename Attempt>
    Result<T> with_libarchive_password(std::optional<std::string> password, const Attempt& attempt) {
        bool refused_before = false;
        for (;;) {
            Result<T> result = attempt(password);
            if (result) return result;
            const LibarchiveFault fault = otherformats::libarchive_fault(result.error());
            if (fault != LibarchiveFault::WrongPassword && fault != LibarchiveFault::PasswordNeeded) return result;
            std::optional<std::string> answer =
                prompts_.password && !stop_requested()
                    ? prompts_.password(refused_before || fault == LibarchiveFault::WrongPassword)
                    : std::nullopt;
            if (!answer) return password_needed();
            post(ev::PasswordChosen{*answer});
            password = std::move(answer);
            refused_before = true;
        }
    }

    // Restore.
    void run_job(const RestoreJob& job) {
        auto outcome = restore_archive(job.archive, std::nullopt);
        if (!outcome) return fail(std::move(outcome).error());
        post(ev::Restored{outcome->destination, outcome->entries, outcome->kept_replaced, outcome->discarded,
                          folder_holds_something(outcome->destination), outcome->changed});
    }

    // Test.
    void run_job(const TestJob& job) {
        auto resolved = resolve_journal_paths(job.archive);
        if (!resolved) return fail(std::move(resolved).error());
        auto& [first_volume, paths] = *resolved;
        if (read_through_libarchive(first_volume, paths)) return test_libarchive(first_volume, job.password);
        test_engine(first_volume, paths, job.password);
    }

    void test_libarchive(const fs::path& archive, const std::optional<std::string>& password) {
        control_->bytes_total.store(file_size_or_zero(archive));
        post(ev::Verifying{});
        auto tested = with_libarchive_password<uint64_t>(password, [&](const std::optional<std::string>& attempt) {
            return otherformats::test_with_libarchive(archive, attempt, &control_->pause,
                                                      store_bytes_done_sink(*control_));
        });
        if (tested) return post(ev::TestPassed{*tested});
        if (stop_requested()) return cancelled();
        // A stop and an unanswered prompt keep their kinds under the added line.
        fail(damage_line(std::move(tested).error()));
    }

    // Opens the archive and plans it; a Cancel or close meanwhile ends the walk at its next read or entry.
    Result<Session> open_planned(const fs::path& archive, const JournalPaths& paths,
                                 const std::optional<fs::path>& destination,
                                 const std::optional<std::vector<std::string>>& selected, ArchiveUse use,
                                 const std::optional<std::string>& password) {
        EnginePrompt prompt(prompts_.password, *control_);
        StopWhilePlanning stop(*control_->reading, control_->pause);
        return open_session_with_password(archive, paths, destination, selected, use, password, prompt,
                                          control_->reading, password_accepted(), verify_password);
    }

    void test_engine(const fs::path& archive, const JournalPaths& paths, const std::optional<std::string>& password) {
        auto session = open_planned(archive, paths, std::nullopt, std::nullopt, ArchiveUse::Read, password);
        if (!session) return fail(std::move(session).error());
        if (stop_requested()) return cancelled();
        auto* fresh = std::get_if<Session::New>(&session->value);
        if (!fresh)
            return fail(error_msg_static(
                "this archive is partially extracted and cannot be tested. Resume or restore it first"));
        ArchivePlan& plan = fresh->plan;
        if (!check_sfv(plan)) return;
        control_->bytes_total.store(bytes_left_to_extract(plan));
        control_->bytes_done.store(0);
        post(ev::Verifying{});
        if (Status tested = test_entries(plan, add_bytes_tested_sink(*control_), &control_->pause); !tested)
            return fail(damage_line(std::move(tested).error()));
        post(ev::TestPassed{plan_entry_count(plan)});
    }

    // The SFV list beside the archive; false when the job ended (paused or failed).
    bool check_sfv(ArchivePlan& plan) {
        auto checked = verify_sfv(*plan.volumes, [this] { return pause_set(); });
        if (stop_requested()) cancelled();
        else if (checked) return true;
        else if (pause_set()) post(ev::Paused{true});
        else fail(std::move(checked).error());
        return false;
    }

    // Extract.
    void run_job(const ExtractJob& job) {
        auto resolved = resolve_journal_paths(job.archive);
        if (!resolved) return fail(std::move(resolved).error());
        auto& [first_volume, paths] = *resolved;
        if (read_through_libarchive(first_volume, paths)) return extract_libarchive(job, first_volume);
        bool keep = keeps_archive(job);
        if (keep && journal_exists(paths)) {
            auto loaded = load_journal(paths);
            if (!loaded) return fail(std::move(loaded).error());
            if (Status keepable = check_archive_keepable(loaded->journal); !keepable)
                return fail(std::move(keepable).error());
        }
        const std::optional<fs::path> destination = job.extract_here ? std::nullopt : job.destination;
        auto session = open_planned(first_volume, paths, destination, job.selected,
                                    keep ? ArchiveUse::ExtractKept : ArchiveUse::Extract, job.password);
        // An archive that cannot be written is extracted the one way it can
        // be, kept unchanged, and the window says so. The refusal came before
        // anything was read or written.
        if (!session && !keep && session.error().chain_has(ErrorKind::ArchiveReadOnly)) {
            keep = kept_read_only_ = true;
            session = open_planned(first_volume, paths, destination, job.selected, ArchiveUse::ExtractKept,
                                   job.password);
        }
        if (!session) return fail(std::move(session).error());
        if (stop_requested()) return cancelled();
        if (auto* finished = std::get_if<Session::Finished>(&session->value)) {
            if (!may_write()) return;
            return finish(finished->journal, paths);
        }
        if (auto* resume = std::get_if<Session::Resume>(&session->value))
            return extract_resumed(job, std::move(*resume), paths, keep);
        extract_new(job, std::get<Session::New>(std::move(session->value)), paths, keep);
    }

    // Extract here names the folder as the engine does: after the archive,
    // unless every entry lies under one first name, which then lands beside it.
    void extract_libarchive(const ExtractJob& job, const fs::path& archive) {
        if (job.selected) return fail(error_msg_static("this format can only be extracted whole"));
        fs::path destination = job.destination && !job.extract_here ? *job.destination
                                                                     : otherformats::output_folder_beside(archive);
        std::optional<std::string> password = job.password;
        std::optional<ReplacedFiles> decision;
        if (job.extract_here || job.existing_files == ExistingFiles::Ask) {
            auto listed = with_libarchive_password<std::vector<otherformats::LibarchiveEntry>>(
                password, [&](const std::optional<std::string>& attempt) {
                    password = attempt;
                    return otherformats::list_with_libarchive(archive, attempt, &control_->pause);
                });
            if (!listed) return fail(std::move(listed).error());
            if (job.extract_here && otherformats::single_top_level_name(*listed) && destination.has_parent_path())
                destination = destination.parent_path();
            destination_ = destination;
            if (job.existing_files == ExistingFiles::Ask) {
                auto answered = decide_existing(job, existing_targets(*listed, destination), destination, true);
                if (!answered) return;
                decision = std::move(*answered);
            }
        }
        if (stop_requested()) return cancelled();
        if (!may_write()) return;
        control_->bytes_total.store(file_size_or_zero(archive));
        control_->bytes_done.store(0);
        post(ev::Started{destination, true});
        auto summary = with_libarchive_password<otherformats::LibarchiveSummary>(
            password, [&](const std::optional<std::string>& attempt) {
                otherformats::LibarchiveOptions options{&control_->pause, attempt,
                                                        job.existing_files == ExistingFiles::Replace, decision};
                return otherformats::extract_with_libarchive(archive, destination, options,
                                                             store_bytes_done_sink(*control_));
            });
        if (!summary) {
            // Nothing is saved on this road: the next run starts from the beginning.
            if (otherformats::libarchive_fault(summary.error()) == LibarchiveFault::Stopped)
                return post(ev::Paused{true});
            return fail(std::move(summary).error());
        }
        control_->bytes_done.store(control_->bytes_total.load());
        std::optional<std::string> line = left_out_summary(summary->kept, summary->skipped);
        post(ev::Extracted{destination, line, true, false, !line});
    }

    // The listed files that already exist at the destination, relative to it.
    static std::vector<fs::path> existing_targets(const std::vector<otherformats::LibarchiveEntry>& entries,
                                                  const fs::path& destination) {
        std::vector<fs::path> existing;
        for (const otherformats::LibarchiveEntry& entry : entries)
            if (!entry.is_folder && platform::lstat_path(destination / entry.path).ok())
                existing.emplace_back(entry.path);
        return existing;
    }

    void finish(Journal& journal, const JournalPaths& paths) {
        auto warning = finish_extraction(journal, paths);
        if (!warning) return fail(std::move(warning).error());
        post(ev::Extracted{journal.output, *warning, journal.keep, journal.only.has_value()});
    }

    // Posts the plan; false when it does not fit (the job ended) or failed.
    bool plan_space(ArchivePlan& plan, const fs::path& destination, bool resuming, uint64_t keep_free, bool keep) {
        auto space = estimate_space(plan, destination, resuming, keep_free, keep);
        if (!space) {
            fail(std::move(space).error());
            return false;
        }
        if (!space->fits) {
            post(ev::NotEnoughSpace{*space});
            return false;
        }
        post(ev::PlannedSizes{*space});
        return true;
    }

    void extract_resumed(const ExtractJob& job, Session::Resume resume, const JournalPaths& paths, bool keep) {
        if (keep)
            if (Status keepable = check_archive_keepable(resume.journal); !keepable)
                return fail(std::move(keepable).error());
        const fs::path output = resume.journal.output;
        destination_ = output;
        // A file at the path of an entry no run has finished is the user's, as in a new extraction.
        const std::vector<fs::path> users = user_files_at_outputs(resume.plan, output);
        auto decision = decide_existing(job, users, output, keep || resume.journal.keep);
        if (!decision) return;
        if (!plan_space(resume.plan, output, true, job.keep_free, resume.journal.keep || keep)) return;
        if (cancelled_meanwhile()) return;
        if (!users.empty())
            if (Status aside = set_user_files_aside(resume.plan, resume.journal, paths, users, **decision); !aside)
                return fail(std::move(aside).error());
        if (Status scanned = scan_output_tree(resume.plan, output, false); !scanned)
            return fail(std::move(scanned).error());
        if (!may_write()) return;
        // Nothing committed yet: the run about to start keeps the archive, and its journal says so.
        if (keep)
            if (Status kept = keep_archive_from_now(resume.journal, paths); !kept) return fail(std::move(kept).error());
        extract(job, std::move(resume.plan), std::move(resume.journal), paths, false);
    }

    // Where a new extraction goes: beside the archive when its entries share one top folder.
    Result<fs::path> new_destination(const ExtractJob& job, const ArchivePlan& plan, const fs::path& chosen) {
        if (!job.extract_here || !chosen.has_parent_path() || !single_top_level_name(plan)) return chosen;
        return check_new_destination(plan.parts, plan.volumes->list(), plan.case_state, chosen.parent_path());
    }

    // The decision on existing files; none when the prompt was cancelled (the job ended).
    std::optional<std::optional<ReplacedFiles>> decide_existing(const ExtractJob& job,
                                                               const std::vector<fs::path>& conflicts,
                                                               const fs::path& destination, bool keep) {
        if (conflicts.empty()) return std::optional<ReplacedFiles>();
        switch (job.existing_files) {
            case ExistingFiles::Replace: return std::optional<ReplacedFiles>(ReplacedFiles{});
            case ExistingFiles::Skip: return std::optional<ReplacedFiles>(ReplacedFiles{conflicts, {}});
            case ExistingFiles::Ask: break;
        }
        std::optional<ReplacedFiles> answered =
            prompts_.replace && !stop_requested() ? prompts_.replace(conflicts, destination, !keep) : std::nullopt;
        if (!answered) {
            cancelled();
            return std::nullopt;
        }
        return std::optional<ReplacedFiles>(std::move(*answered));
    }

    // A Cancel or close between the steps after planning ends the job there; true when it did.
    bool cancelled_meanwhile() {
        if (!stop_requested()) return false;
        cancelled();
        return true;
    }

    void extract_new(const ExtractJob& job, Session::New fresh, const JournalPaths& paths, bool keep) {
        ArchivePlan& plan = fresh.plan;
        auto destination = new_destination(job, plan, fresh.destination);
        if (!destination) return fail(std::move(destination).error());
        destination_ = *destination;
        if (!keep)
            if (auto reason = in_place_blocker(plan))
                return fail(format_error(
                    "{}. Turn off \"Remove the archive during extraction\" to extract it and keep the archive",
                    *reason));
        if (cancelled_meanwhile()) return;
        auto conflicts = plan_replaced_files(plan.parts, *destination);
        if (!conflicts) return fail(std::move(conflicts).error());
        if (cancelled_meanwhile()) return;
        auto decision = decide_existing(job, *conflicts, *destination, keep);
        if (!decision) return;
        if (!plan_space(plan, *destination, false, job.keep_free, keep)) return;
        if (cancelled_meanwhile() || !check_sfv(plan)) return;
        if (job.verify_first) {
            if (Status verified = verify_before_extract(plan, *control_, sink_); !verified) {
                EngineError error = std::move(verified).error();
                if (error.is(ErrorKind::OutOfMemory))
                    return fail(error_context_static(std::move(error), "no files were extracted"));
                return fail(error_context_static(std::move(error), "the archive is damaged; no files were extracted"));
            }
            if (stop_requested()) return cancelled();
            if (pause_set()) return post(ev::Paused{true});
        }
        if (!may_write()) return;
        std::error_code probe;
        const bool destination_existed = fs::exists(*destination, probe);
        auto journal = prepare_extraction(plan, paths, *destination, keep, *decision);
        if (!journal) return fail(std::move(journal).error());
        // A cancel that came while the journal was written: nothing else was, so it goes again,
        // with the destination folder this run made (still empty: removing it fails otherwise).
        if (is_late_stop_requested(*control_) && remove_journal_files(paths).ok()) {
            if (!destination_existed) fs::remove(*destination, probe);
            return cancelled();
        }
        extract(job, std::move(fresh.plan), std::move(*journal), paths, true);
    }

    // `job_begins`: the journal was made for this run.
    void extract(const ExtractJob& job, ArchivePlan plan, Journal journal, const JournalPaths& paths,
                 bool job_begins) {
        const uint64_t left = bytes_left_to_extract(plan);
        control_->bytes_total.store(journal.total_size);
        control_->bytes_done.store(journal.total_size > left ? journal.total_size - left : 0);
        if (!journal.keep) control_->archive_left.store(journal.committed_len);
        const fs::path output = journal.output;
        const bool kept = journal.keep;
        const bool selected_only = journal.only.has_value();
        post(ev::Started{output, kept, kept_read_only_});

        ExtractRequest extract_request{std::move(plan),
                                       std::move(journal),
                                       paths,
                                       &control_->pause,
                                       add_bytes_done_sink(control_),
                                       set_archive_left_sink(control_),
                                       job.keep_free,
                                       job_begins};
        ExtractResult result = extract_in_place(std::move(extract_request));
        if (const ExtractPaused* paused = std::get_if<ExtractPaused>(&result.value))
            return post(paused_event(*paused, restore_accepts(paths)));
        if (EngineError* error = std::get_if<EngineError>(&result.value)) {
            // Nothing of a job that left nothing is told as kept.
            if (result.untouched) return fail(std::move(*error));
            return fail(std::move(*error), &result.failed_at, result.new_folders);
        }
        control_->archive_left.store(0);
        post(ev::Extracted{output, std::get<ExtractCompleted>(result.value).warning, kept, selected_only, true,
                           kept_read_only_});
    }

    const JobRequest& request_;
    const std::shared_ptr<JobControl>& control_;
    const JobEventSink& sink_;
    const WorkerPrompts& prompts_;
    std::optional<fs::path> destination_;
    // The job asked to remove the archive, which cannot be written, so it is kept.
    bool kept_read_only_ = false;
};

}  // namespace

WorkerPrompts blocking_prompts(std::string archive_name) {
    return {[name = std::move(archive_name)](bool was_wrong) { return ask_password_blocking(name, was_wrong); },
            [](const std::vector<fs::path>& conflicts, const fs::path& destination, bool archive_removed) {
                return ask_replace_blocking(conflicts, destination, archive_removed);
            }};
}

void run_window_session(const JobRequest& request, const std::shared_ptr<JobControl>& control,
                        const JobEventSink& sink, const WorkerPrompts& prompts) {
    Worker(request, control, sink, prompts).run();
}

JobEvent failure_without_worker(const JobRequest& request, EngineError error) {
    std::optional<JobEvent> event;
    const JobEventSink keep = [&event](JobEvent e) { event = std::move(e); };
    Worker(request, std::make_shared<JobControl>(), keep, WorkerPrompts{}).fail(std::move(error));
    return std::move(*event);
}

Status verify_before_extract(const ArchivePlan& plan, JobControl& control, const JobEventSink& sink) {
    control.bytes_total.store(bytes_left_to_extract(plan));
    control.bytes_done.store(0);
    if (sink) sink(ev::Verifying{});
    return test_entries(plan, add_bytes_tested_sink(control), &control.pause);
}

void run_worker(WorkerStart start, const JobEventSink& sink, const WorkerPrompts& prompts) {
    if (start.plan_slot) {
        std::optional<ArchivePlan> taken;
        {
            std::lock_guard lock(start.plan_slot->mutex);
            taken = std::move(start.plan_slot->plan);
            start.plan_slot->plan.reset();
        }
        start.plan_slot.reset();
    }
    run_window_session(start.request, start.control, sink, prompts);
}

job_event::Paused paused_event(const std::optional<StopPoint>& stop, bool restorable) {
    const StopPoint left = stop.value_or(StopPoint{});
    // Without a journal nothing is saved: the next run starts from the beginning.
    return ev::Paused{left.restarts(), left.saved, left.redone, restorable};
}

job_event::Failed failed_event(const EngineError& error, const std::optional<StopPoint>& stop,
                               std::optional<DamagedAt> damage, bool restorable) {
    const StopPoint left = stop.value_or(StopPoint{});
    const bool prompt_cancelled =
        error.chain_has(ErrorKind::PasswordNeeded) || error.chain_has(ErrorKind::WrongPassword);
    // Where a journal is left the window gives its own advice after the reason.
    ev::Failed failed{prompt_cancelled ? std::string() : stop ? reason_sentence(error) : error_sentence(error),
                      stop.has_value(),
                      prompt_cancelled,
                      stop && stop->restarts(),
                      left.saved,
                      left.redone};
    failed.restorable = restorable;
    if (stop && damage) {
        failed.damage = damage->advice;
        failed.remains = std::move(damage->remains);
        failed.damaged_entry = std::move(damage->entry);
    }
    return failed;
}

std::optional<std::string> left_out_summary(uint64_t kept, uint64_t skipped) {
    std::vector<std::string> lines;
    if (kept == 1) lines.emplace_back("1 existing file was kept as it was");
    if (kept > 1) lines.push_back(fmt::format("{} existing files were kept as they were", kept));
    if (skipped == 1)
        lines.emplace_back("1 entry was not extracted: a link, a device or a name that is not allowed here");
    if (skipped > 1)
        lines.push_back(fmt::format(
            "{} entries were not extracted: links, devices or names that are not allowed here", skipped));
    if (lines.empty()) return std::nullopt;
    return fmt::format("{}", fmt::join(lines, "; "));
}

fs::path own_output_folder(const fs::path& first_volume) {
    if (!detect_archive_format(first_volume) && otherformats::probe_with_libarchive(first_volume))
        return otherformats::output_folder_beside(first_volume);
    return default_output_folder(first_volume);
}

bool folder_holds_something(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    return !error && entries != fs::directory_iterator();
}

}  // namespace vantrel::gui::jobs
