#include "cli/extract_one.h"

#include "cli/archive_sets.h"
#include "cli/confirm_extraction.h"
#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/count_texts.h"
#include "cli/existing_files.h"
#include "cli/exit_status.h"
#include "cli/in_place_check.h"
#include "cli/nested_pass.h"
#include "cli/obtain_password.h"
#include "cli/pause_watcher.h"
#include "cli/progress_display.h"
#include "cli/report_error.h"
#include "cli/space_plan_report.h"
#include "cli/stop_advice.h"
#include "cli/verify_progress.h"
#include "core/engine/damage_way_out.h"
#include "core/engine/driver.h"
#include "core/engine/finishing.h"
#include "core/engine/keep_archive.h"
#include "core/engine/leftovers.h"
#include "core/engine/own_outputs.h"
#include "core/engine/replaced_files.h"
#include "core/engine/space_plan.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_files.h"
#include "core/out_of_memory.h"
#include "core/session/session.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <new>
#include <system_error>

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

void say(const std::string& line) { print_info(line + "\n"); }

void print_warning(const std::string& warning) {
    print_console(ConsoleStream::err, "warning: " + shown_lines(warning) + "\n");
}

std::string dimmed_note(std::string_view text) { return "  " + styled(ConsoleStream::out, Style::dim, text); }

uint64_t plan_entry_count(const ArchivePlan& plan) {
    uint64_t count = 0;
    for (const Part& part : plan.parts) count += part.entries.size();
    return count;
}

std::string existing_files_note(size_t count, bool skip) {
    const std::string files = existing_files_text(count);
    return dimmed_note(skip ? fmt::format("note: {} will be kept instead of the archive's copies", files)
                            : fmt::format("note: {} will be replaced, and deleted when the extraction completes",
                                          files));
}

// What --skip-existing or --replace decides for the existing files.
ReplacedFiles existing_files_decision(const std::vector<fs::path>& existing, const ExtractOptions& options) {
    return options.skip_existing ? ReplacedFiles{existing, {}} : ReplacedFiles{};
}

ArchiveOutcome stopped(bool progress_saved, uint8_t status) {
    return {ArchiveOutcome::Stopped{progress_saved, status, std::nullopt}};
}

// What a stop for memory outside the run itself keeps: the journal as the
// session found or made it, since only the run commits. Taken while memory
// is plentiful; none before there is a journal, and once the run has told
// its own end.
struct StartAccount {
    bool journal_was_there = false;
    std::optional<StopPoint> stop;
    bool run_ended = false;
};

// The error line and then `account`; where memory runs out while they are
// told, what is left to say is written with no allocation.
void tell_stop(const EngineError& error, const fmt::memory_buffer& account) {
    bool error_told = false;
    try {
        print_error_line(error);
        error_told = true;
        print_console(ConsoleStream::err, std::string_view(account.data(), account.size()));
    } catch (const std::bad_alloc&) {
        tell_stop_without_memory(error, error_told, std::string_view(account.data(), account.size()));
    }
}

// A stop for memory before or after the run: the error line and, with a
// journal, what it keeps and the command that goes on, as after any stop.
ArchiveOutcome memory_stop(const EngineError& error, const JournalPaths& paths, const StartAccount& start,
                           const ExtractOptions& options) {
    std::optional<StopPoint> at_start = start.stop;
    if (!at_start && !start.run_ended && !start.journal_was_there) {
        // A journal this start made, or left half made, holds no commit.
        if (journal_exists(paths)) at_start = StopPoint{};
    } else if (!at_start && !start.run_ended) {
        try {
            at_start = journal_stop_point(paths);
        } catch (const std::bad_alloc&) {
            // Not read: nothing is claimed about it.
        }
    }
    fmt::memory_buffer account;
    if (at_start && !options.several_archives) {
        stop_point_text_to(account, *at_start);
        account.append(std::string_view("\n"));
    }
    tell_stop(error, account);
    return stopped(at_start && !at_start->restarts(), exit_failure);
}

// With the archive kept, an interrupted extraction that removed part of it cannot go on.
Status check_keep_rule(const fs::path& archive, const ExtractOptions& options) {
    auto resolved = VT_TRY(resolve_journal_paths(archive));
    if (!journal_exists(resolved.second)) return ok_status();
    LoadedJournal loaded = VT_TRY(load_journal(resolved.second));
    if (loaded.journal.keep) return ok_status();
    if (options.only_implies_keep)
        return error_msg_static(
            "this archive is partially extracted in place with every entry, and --only needs the archive kept. "
            "Resume without --only, or run restore first. Nothing was modified");
    return check_archive_keepable(loaded.journal);
}

ArchiveOutcome report_finished(const Journal& journal, const std::optional<std::string>& warning) {
    if (warning) print_warning(*warning);
    if (journal.only)
        say("This extraction was started with --only; the archive is kept.");
    else if (journal.keep)
        say("This extraction was started with --keep-archive; the archive is kept.");
    say(fmt::format("{} Files are in {}.", styled(ConsoleStream::out, Style::bold_green, "Extraction complete."),
                    shown_path(journal.output)));
    return {ArchiveOutcome::Extracted{journal.output, {}}};
}

// The extraction itself, for a new journal (`job_begins`) or a loaded one; `archive` as the user named it.
ArchiveOutcome run_extraction(const fs::path& archive, ArchivePlan plan, Journal journal, JournalPaths paths,
                              const ExtractOptions& options, const std::vector<fs::path>& skipped, bool job_begins,
                              StartAccount& start) {
    ProgressBar bar = new_extract_progress_bar(journal.total_size, "Extracting");
    const uint64_t left = bytes_left_to_extract(plan);
    bar.set_position(journal.total_size > left ? journal.total_size - left : 0);
    if (!journal.keep) show_archive_left(bar, journal.committed_len);

    const uint64_t entry_count = plan_entry_count(plan);
    // Only the nested pass reads the paths written, and for a large archive they cost more than its plan.
    const std::vector<fs::path> entry_paths = options.nested ? collect_part_paths(plan.parts) : std::vector<fs::path>();
    const fs::path destination = journal.output;
    const bool kept = journal.keep;
    const JournalPaths journal_paths = paths;

    ExtractRequest request{std::move(plan),
                           std::move(journal),
                           std::move(paths),
                           &PAUSE,
                           [bar](uint64_t bytes) { set_bar_position(bar, bytes); },
                           [bar](uint64_t bytes) { show_archive_left(bar, bytes); },
                           options.keep_free,
                           job_begins};
    ExtractResult result = extract_in_place(std::move(request));
    // The run tells its own end from here.
    start.stop.reset();
    start.run_ended = true;
    bar.finish_and_clear();

    if (const auto* paused = std::get_if<ExtractPaused>(&result.value)) {
        if (!options.several_archives) say(paused_extraction_text(*paused));
        return stopped(!paused->restarts(), exit_paused);
    }
    if (const EngineError* error = result.error()) {
        if (result.untouched) {
            print_error_line(*error);
            if (!options.several_archives) print_console(ConsoleStream::err, "Nothing was modified.\n");
            return stopped(false, stopped_extraction_status(*error, result.failed_at));
        }
        std::optional<DamagedAt> damage;
        if (error->chain_has(ErrorKind::Damaged)) {
            print_error_line(*error);
            damage = settle_damage_stop(*error, result.failed_at, journal_paths, result.new_folders);
            if (!options.several_archives)
                print_console(ConsoleStream::err, damaged_archive_text(archive, *damage) + "\n");
        } else {
            // Made first, in storage of its own: what the stop keeps is told
            // even when memory runs out while the stop is told. A lack of
            // space the run explained says itself what is saved.
            fmt::memory_buffer account;
            if (!options.several_archives && !error->is(ErrorKind::NoSpace)) {
                stop_point_text_to(account, result.failed_at);
                account.append(std::string_view("\n"));
            }
            tell_stop(*error, account);
        }
        return {ArchiveOutcome::Stopped{!result.failed_at.restarts(),
                                        stopped_extraction_status(*error, result.failed_at), std::move(damage)}};
    }
    const auto& completed = std::get<ExtractCompleted>(result.value);
    if (completed.warning) print_warning(*completed.warning);
    say(fmt::format("{} {} in {}. {}", styled(ConsoleStream::out, Style::bold_green, "Extraction complete:"),
                    entries_text(entry_count), shown_path(destination),
                    kept ? "The archive was kept." : "The archive was removed."));
    return {ArchiveOutcome::Extracted{destination, written_file_paths(entry_paths, skipped, destination)}};
}

Result<ArchiveOutcome> extract_resumed(const fs::path& archive, Session::Resume resume, JournalPaths paths,
                                       const ExtractOptions& options, StartAccount& start) {
    Journal& journal = resume.journal;
    // Nothing was written since the journal's last commit.
    start.stop = StopPoint{0, 0, journal_holds_commit(journal)};
    if (options.keep) VT_TRY(check_archive_keepable(journal));
    if (!options.only && journal.only)
        say("This extraction was started with --only; only the selected entries are extracted, and the archive is "
            "kept.");
    else if (!options.keep && journal.keep)
        say("This extraction was started with --keep-archive; the archive is kept.");

    // A file at the path of an entry no run has finished is the user's, as in a new extraction.
    const std::vector<fs::path> users = user_files_at_outputs(resume.plan, journal.output);
    if (!users.empty() && !options.replace && !options.skip_existing)
        return describe_existing_files(journal.output, users.front(), users.size());

    const bool fits = VT_TRY(
        print_space_plan(resume.plan, journal.output, &journal, options.keep_free, journal.keep || options.keep));
    // What the journal's commits hold stays for a later run; a journal without one keeps nothing.
    if (!fits) return stopped(journal_holds_commit(journal), exit_no_space);
    if (!users.empty()) {
        say(existing_files_note(users.size(), options.skip_existing));
        VT_TRY(set_user_files_aside(resume.plan, journal, paths, users, existing_files_decision(users, options)));
    }
    VT_TRY(scan_output_tree(resume.plan, journal.output, false));
    // Nothing committed yet: the run about to start keeps the archive, and its journal says so.
    if (options.keep) VT_TRY(keep_archive_from_now(journal, paths));
    const std::vector<fs::path> skipped = options.skip_existing ? users : std::vector<fs::path>{};
    return run_extraction(archive, std::move(resume.plan), std::move(resume.journal), std::move(paths), options,
                          skipped, false, start);
}

Result<ArchiveOutcome> extract_new(const fs::path& archive, Session::New fresh, JournalPaths paths,
                                   const ExtractOptions& options, StartAccount& start) {
    ArchivePlan& plan = fresh.plan;
    const fs::path& destination = fresh.destination;
    VT_TRY(check_in_place_possible(plan, options.keep));
    if (options.only_implies_keep)
        say("Only the selected entries are extracted, so the archive is kept (--only implies --keep-archive).");

    std::vector<fs::path> existing = VT_TRY(plan_replaced_files(plan.parts, destination));
    if (!existing.empty() && !options.replace && !options.skip_existing)
        return describe_existing_files(destination, existing.front(), existing.size());

    const bool fits = VT_TRY(print_space_plan(plan, destination, nullptr, options.keep_free, options.keep));
    if (!fits) return stopped(false, exit_no_space);
    if (!existing.empty()) say(existing_files_note(existing.size(), options.skip_existing));

    if (options.verify_first) {
        if (Status verified = verify_with_progress(plan); !verified)
            return stopped(false, report_failed_verification(verified.error()));
    }
    Result<std::optional<fs::path>> sfv = verify_sfv_with_progress(*plan.volumes);
    if (!sfv) {
        if (PAUSE.load() != 0) {
            print_error_line(sfv.error());
            return stopped(false, exit_paused);
        }
        return stopped(false, report_failed_verification(sfv.error()));
    }
    if (*sfv)
        say(fmt::format("{} volumes verified against {}.",
                        styled(ConsoleStream::out, Style::bold_green, "Checksums match:"),
                        shown_path((*sfv)->filename())));

    if (!options.yes && !options.keep) VT_TRY(confirm_extraction(archive_display_name(plan), destination));
    // A Ctrl+C before anything is written stops here, so no journal is left
    // for an extraction never begun; one that comes later finds the journal.
    set_archive_untouched(false);
    if (PAUSE.load() != 0) return paused();

    std::optional<ReplacedFiles> decision;
    if (options.skip_existing || options.replace) decision = existing_files_decision(existing, options);
    Result<Journal> prepared = prepare_extraction(plan, paths, destination, options.keep, decision);
    // A disk that fills while the journal is written leaves nothing: the archive is as it was.
    if (!prepared && is_space_shortage(prepared.error())) {
        print_error_line(prepared.error());
        return stopped(false, exit_no_space);
    }
    Journal journal = VT_TRY(std::move(prepared));
    start.stop = StopPoint{};
    const std::vector<fs::path> skipped = options.skip_existing ? existing : std::vector<fs::path>{};
    return run_extraction(archive, std::move(fresh.plan), std::move(journal), std::move(paths), options, skipped,
                          true, start);
}

Result<ArchiveOutcome> extract_session(const fs::path& archive, const std::pair<fs::path, JournalPaths>& resolved,
                                       std::optional<fs::path> output, std::optional<std::string> password,
                                       const ExtractOptions& options, StartAccount& start) {
    // A clean-up cut short after the archive and its journal went leaves side files that nothing else reads.
    start.journal_was_there = journal_exists(resolved.second);
    set_archive_untouched(!start.journal_was_there);
    set_pause_journal(resolved.second);
    if (VT_TRY(remove_completed_leftovers(resolved.second))) {
        say(fmt::format("{} {} was already extracted; the files its journal left were removed.",
                        styled(ConsoleStream::out, Style::bold_green, "Extraction complete."), shown_path(archive)));
        return ArchiveOutcome{ArchiveOutcome::Extracted{{}, {}}};
    }
    if (options.keep) VT_TRY(check_keep_rule(archive, options));
    std::optional<std::vector<std::string>> selection;
    if (options.only) {
        selection.emplace();
        for (const fs::path& path : *options.only) selection->push_back(path.string());
    }
    const ArchiveUse use = options.keep ? ArchiveUse::ExtractKept : ArchiveUse::Extract;
    Result<OpenedSession> session = obtain_password(archive, output, selection, use, std::move(password));
    if (!session) {
        // A stream changed while the run was stopped: the way out of damage met while extracting.
        std::optional<DamagedAt> damage = settle_resume_planning_damage(session.error(), resolved.second);
        if (!damage) return std::move(session).error();
        print_error_line(session.error());
        if (!options.several_archives) print_console(ConsoleStream::err, damaged_archive_text(archive, *damage) + "\n");
        return ArchiveOutcome{ArchiveOutcome::Stopped{true, exit_damaged, std::move(damage)}};
    }
    OpenedSession& opened = *session;
    if (auto* finished = std::get_if<Session::Finished>(&opened.session.value)) {
        std::optional<std::string> warning = VT_TRY(finish_extraction(finished->journal, opened.paths));
        return report_finished(finished->journal, warning);
    }
    if (auto* resume = std::get_if<Session::Resume>(&opened.session.value))
        return extract_resumed(archive, std::move(*resume), std::move(opened.paths), options, start);
    return extract_new(archive, std::get<Session::New>(std::move(opened.session.value)), std::move(opened.paths),
                       options, start);
}

}  // namespace

Result<ArchiveOutcome> extract_one(const fs::path& archive, std::optional<fs::path> output,
                                   std::optional<std::string> password, const ExtractOptions& options) {
    // Where the journal is, found while memory is plentiful: a stop for memory tells from it what is kept.
    const auto resolved = VT_TRY(resolve_journal_paths(archive));
    StartAccount start;
    Result<ArchiveOutcome> outcome = in_memory_ready(extract_to_do, [&] {
        return extract_session(archive, resolved, std::move(output), std::move(password), options, start);
    });
    set_pause_journal(std::nullopt);
    if (!outcome && outcome.error().is(ErrorKind::OutOfMemory))
        return memory_stop(outcome.error(), resolved.second, start, options);
    if (outcome || !outcome.error().chain_has(ErrorKind::Paused)) return outcome;
    // Ctrl+C at a prompt or before the journal was written: the journal, if any, tells what is kept.
    const std::optional<StopPoint> left = journal_stop_point(resolved.second);
    if (!options.several_archives)
        say(left ? paused_extraction_text(*left)
                 : std::string("Extraction paused before anything was written. Run the same command to start it."));
    return stopped(left && !left->restarts(), exit_paused);
}

}  // namespace vantrel::cli
