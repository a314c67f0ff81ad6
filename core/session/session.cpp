#include "core/session/session.h"

#include "core/out_of_memory.h"

#include "core/archive/storage/volume_names.h"
#include "core/engine/case_rules.h"
#include "core/engine/destination.h"
#include "core/engine/password_proof.h"
#include "core/engine/restore_undo.h"
#include "core/engine/resume_plan.h"
#include "core/engine/selection.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_files.h"
#include "core/journal/journal_location.h"
#include "core/out_of_memory.h"
#include "core/session/outputs_record.h"
#include "core/shown_text.h"
#include "core/utf8.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return path.string(); }

// A folder the user names is used by its real path: links in it are followed
// once, here, and never by the opens that write below it.
Result<fs::path> resolved_destination(const fs::path& path) {
    if (path.empty()) return error_msg_static("cannot make an empty path absolute");
    return platform::resolved_path(path);
}

// Paths name the same folder when their resolved forms are equal; file names
// are bytes on Linux, so letter case counts. A trailing separator is ignored.
fs::path folder_form(const fs::path& path) {
    fs::path abs = platform::resolved_path(path);
    if (!abs.has_filename() && abs.has_relative_path()) abs = abs.parent_path();
    return abs;
}

bool same_folder(const fs::path& a, const fs::path& b) { return folder_form(a) == folder_form(b); }

bool metadata_readable(const fs::path& path) { return platform::stat_path(path).ok(); }

// Rolls back a restore that was interrupted, before anything else touches the
// archive; the caller reloads the journal the undo rewrote.
Status undo_interrupted_restore(const Journal& journal, const fs::path& journal_path) {
    Journal undone = journal;
    return undo_restore_from_journal(undone, journal_path);
}

bool any_encrypted(const ArchivePlan& plan) {
    return std::any_of(plan.parts.begin(), plan.parts.end(), [](const Part& part) { return part.encrypted; });
}

Result<Session> open_new(const fs::path& archive, const JournalPaths& paths, std::optional<fs::path> destination,
                         const std::optional<std::vector<std::string>>& selection, ArchiveUse use,
                         const std::optional<std::string>& password, std::shared_ptr<ReadProgress> progress) {
    ArchivePlan plan = VT_TRY(plan_entries(archive, use, password, std::move(progress)));
    const bool extracting = extracts(use);
    if (extracting && plan.format == "split-zip") VT_TRY(check_marker_conflict(paths));
    if (selection) VT_TRY(select_entries(plan, *selection));

    fs::path output;
    if (!destination) {
        output = default_output_folder(archive);
        VT_TRY(check_output_not_link(output));
    } else {
        output = VT_TRY(resolved_destination(*destination));
    }
    VT_TRY(check_output_path_length(plan.parts, output));
    if (extracting) {
        VT_TRY(check_no_link_in_path(plan.parts, output));
        VT_TRY(check_output_conflicts(plan.parts, plan.volumes->list(), output));
        VT_TRY(check_case_rules(plan.case_state, output));
    }
    return Session{Session::New{std::move(plan), std::move(output)}};
}

Result<Session> open_from_journal(const fs::path& archive, const JournalPaths& paths,
                                  const std::optional<fs::path>& destination,
                                  const std::optional<std::vector<std::string>>& selection, ArchiveUse use,
                                  const std::optional<std::string>& password, std::shared_ptr<ReadProgress> progress) {
    const bool extracting = extracts(use);
    LoadedJournal loaded = VT_TRY(load_journal(paths));
    // The journal writer always lists the volumes; a list without any cannot be trusted.
    if (loaded.journal.parts.empty()) return format_error("{} is damaged", shown(paths.journal));

    // Without its tail a done journal has only its clean-up left, which
    // writes nothing in the destination.
    const bool cleanup_left = loaded.journal.done && !loaded.tail;
    if (extracting && !cleanup_left) {
        const Journal& journal = loaded.journal;
        if (!journal.done && metadata_readable(journal.parts.front().path))
            VT_TRY(load_folders_checked(journal, paths));
        VT_TRY(check_recorded_output(journal, archive, destination, "extract"));
        const std::vector<fs::path> case_folders(journal.case_folders.begin(), journal.case_folders.end());
        VT_TRY(check_case_collisions(journal.output, case_folders));
        if (journal.restoring) {
            VT_TRY(undo_interrupted_restore(journal, paths.journal));
            // The undo rewrites the journal; go on from what it left.
            loaded = VT_TRY(load_journal(paths));
            if (loaded.journal.parts.empty()) return format_error("{} is damaged", shown(paths.journal));
        }
    } else if (!extracting) {
        if (destination) VT_TRY(check_recorded_output(loaded.journal, archive, destination, "extract"));
        if (loaded.journal.restoring)
            return error_msg_static(
                "a restore of this archive was interrupted. Run restore again to complete it, or run extract to "
                "resume the extraction");
    }

    Journal& journal = loaded.journal;
    const fs::path& first = journal.parts.front().path;
    if (!metadata_readable(first)) {
        VT_TRY(check_volumes_present(journal));
        if (journal.keep)
            return format_error(
                "{} was moved or deleted during an extraction that keeps it. Put it back to resume, or delete {} to "
                "discard the progress",
                shown(first), shown(paths.journal));
        // Only a completed extraction deletes its volumes; without `done` the
        // archive was taken away, and the progress must not be dropped.
        if (!journal.done)
            return format_error(
                "{} was moved or deleted before the extraction was complete. Put it back to resume, or delete {} to "
                "discard the progress",
                shown(first), shown(paths.journal));
        return Session{Session::Finished{std::move(journal)}};
    }
    if (journal.done) return Session{Session::Finished{std::move(journal)}};

    if (selection) VT_TRY(check_resume_selection(journal, *selection));
    ArchivePlan plan =
        VT_TRY(plan_resume_from_journal(journal, loaded.tail, use, password, std::move(progress)));
    VT_TRY(check_no_link_in_path(plan.parts, journal.output));
    return Session{Session::Resume{std::move(plan), std::move(journal)}};
}

bool ascii_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Cuts `stem` at its last "." when the text after it passes `accept`.
bool cut_last_suffix(std::string& stem, bool (*accept)(std::string_view)) {
    size_t dot = stem.rfind('.');
    if (dot == std::string::npos || !accept(std::string_view(stem).substr(dot + 1))) return false;
    stem.resize(dot);
    return true;
}

bool numbered_suffix(std::string_view after) { return after.size() >= 3 && ascii_digits(after); }

bool split_zip_suffix(std::string_view after) {
    return after.size() >= 3 && (after[0] == 'z' || after[0] == 'Z') && ascii_digits(after.substr(1));
}

// The length of a ".partN.rar" ending of `lower` with something before it, or 0.
size_t rar_part_suffix_length(std::string_view lower) {
    constexpr std::string_view rar = ".rar";
    constexpr std::string_view part = ".part";
    if (!lower.ends_with(rar)) return 0;
    std::string_view body = lower.substr(0, lower.size() - rar.size());
    size_t at = body.rfind(part);
    if (at == std::string_view::npos || at == 0) return 0;
    std::string_view digits = body.substr(at + part.size());
    if (digits.empty() || !ascii_digits(digits)) return 0;
    return lower.size() - at;
}

// Cuts one archive suffix, ignoring ASCII case, when something is left before it.
void cut_archive_suffix(std::string& stem) {
    static constexpr std::array<std::string_view, 14> suffixes = {
        ".zip", ".7z", ".tar.xz", ".txz", ".tar.bz2", ".tbz2", ".tbz", ".tar.zst", ".tzst",
        ".tar", ".tar.gz", ".tgz", ".rar", ".exe"};
    const std::string lower = ascii_lower(stem);
    if (size_t length = rar_part_suffix_length(lower)) {
        stem.resize(stem.size() - length);
        return;
    }
    for (std::string_view suffix : suffixes)
        if (lower.size() > suffix.size() && lower.ends_with(suffix)) {
            stem.resize(stem.size() - suffix.size());
            return;
        }
}

}  // namespace

ArchivePlan* Session::plan() {
    if (auto* resume = std::get_if<Resume>(&value)) return &resume->plan;
    if (auto* fresh = std::get_if<New>(&value)) return &fresh->plan;
    return nullptr;
}

Result<Session> open_session(const fs::path& archive, const JournalPaths& paths, std::optional<fs::path> destination,
                             const std::optional<std::vector<std::string>>& selection, ArchiveUse use,
                             const std::optional<std::string>& password, std::shared_ptr<ReadProgress> progress) {
    Result<Session> opened = in_memory("check the archive", [&]() -> Result<Session> {
        // Any failure to read the journal's metadata counts as no journal.
        if (!metadata_readable(paths.journal))
            return open_new(archive, paths, std::move(destination), selection, use, password,
                            std::move(progress));
        return open_from_journal(archive, paths, destination, selection, use, password, std::move(progress));
    });
    // Opening only reads: what a rerun needs is as it was.
    if (!opened && opened.error().is(ErrorKind::OutOfMemory))
        return std::move(opened).context("checking the archive (nothing was changed)");
    return opened;
}

Result<Session> run_password_loop(const SessionAttempt& attempt, const std::optional<std::string>& password,
                                  PasswordPrompt& prompt, ReadProgress* progress, const PasswordAccepted& on_accepted) {
    std::optional<std::string> current = password;
    bool previous_wrong = false;

    auto finish = [&](Result<Session> result) -> Result<Session> {
        // What planning and proving read is no extraction progress.
        if (progress) {
            progress->count.store(0);
            progress->total.store(0);
            progress->checked.store(0);
            progress->check_passes.store(0);
        }
        if (result && current && (!password || *password != *current) && on_accepted) on_accepted(*current);
        return result;
    };

    for (;;) {
        std::optional<EngineError> failure;
        {
            // A failed attempt's plan, and with it every open volume, is gone
            // before the prompt waits for the user.
            Result<Session> result = attempt(current);
            if (result) return finish(std::move(result));
            failure.emplace(std::move(result).error());
        }
        if (failure->chain_has(ErrorKind::WrongPassword))
            previous_wrong = true;
        else if (!failure->chain_has(ErrorKind::PasswordNeeded))
            return finish(std::move(*failure));
        std::optional<std::string> next = prompt.ask_password(previous_wrong);
        if (!next) return finish(std::move(*failure));
        current = std::move(next);
    }
}

Result<Session> open_session_with_password(const fs::path& archive, const JournalPaths& paths,
                                           const std::optional<fs::path>& destination,
                                           const std::optional<std::vector<std::string>>& selection,
                                           ArchiveUse use, const std::optional<std::string>& password,
                                           PasswordPrompt& prompt, std::shared_ptr<ReadProgress> progress,
                                           const PasswordAccepted& on_accepted, const PasswordProof& prove) {
    auto attempt = [&](const std::optional<std::string>& current) -> Result<Session> {
        Session session =
            VT_TRY(open_session(archive, paths, destination, selection, use, current, progress));
        ArchivePlan* plan = session.plan();
        if (!plan || !any_encrypted(*plan)) return session;
        if (current && plan->reader->password_probe_entry() == PasswordCheck::DecodeWhole)
            if (auto smallest = smallest_encrypted_part(plan->parts))
                prompt.slow_check_notice(*smallest->first, smallest->second);
        VT_TRY(prove(*plan));
        return session;
    };
    return run_password_loop(attempt, password, prompt, progress.get(), on_accepted);
}

Result<std::pair<fs::path, JournalPaths>> resolve_journal_paths(const fs::path& archive) {
    fs::path first = first_volume_name(archive);
    if (first.empty())
        return error_msg_static("cannot make an empty path absolute").add_context(fmt::format("resolving {}", shown(archive)));
    // The journal files are written beside the archive, in its folder's real
    // path, or in the state folder where that folder cannot take them.
    fs::path absolute = platform::resolved_folder_of(first);
    JournalPaths paths = locate_journal_paths(absolute);
    return std::pair<fs::path, JournalPaths>(std::move(absolute), std::move(paths));
}

Status check_recorded_output(const Journal& journal, const fs::path& archive,
                             const std::optional<fs::path>& destination, std::string_view command) {
    const fs::path default_folder = default_output_folder(archive);
    const bool recorded_is_default = same_folder(journal.output, default_folder);

    if (destination) {
        fs::path given = VT_TRY(resolved_destination(*destination));
        if (same_folder(given, journal.output)) return ok_status();
        return format_error("this archive is already partially extracted to {}. Complete or restore that extraction first",
                            shown(journal.output));
    }

    std::optional<LoadedRecord> record = load_output_record(archive);
    // An older journal's record is kept under the archive path it recorded.
    if (!record && !journal.parts.empty() && journal.parts.front().path != archive)
        record = load_output_record(journal.parts.front().path);
    if (record && same_folder(record->record.output, journal.output)) {
        if (recorded_is_default) return check_output_not_link(default_folder);
        return ok_status();
    }
    // This computer did not choose the recorded folder: nothing is written
    // there until the user names it.
    if (recorded_is_default)
        return format_error(
            "{} was partially extracted to {}, but this computer has no record of starting that extraction. If you "
            "started it, continue it by naming the folder again: vantrel {} \"{}\" -o \"{}\". Nothing was modified",
            shown(archive), shown(journal.output), command, shown(archive), shown(journal.output));
    return format_error(
        "{} was partially extracted to {}, a folder not chosen on this computer. If you started that extraction, "
        "continue it by naming the folder again: vantrel {} \"{}\" -o \"{}\". Nothing was modified",
        shown(archive), shown(journal.output), command, shown(archive), shown(journal.output));
}

Status check_resume_selection(const Journal& journal, const std::vector<std::string>& paths) {
    if (!journal.only)
        return error_msg_static(
            "this archive is partially extracted with every entry selected. Resume it without choosing entries, or "
            "run restore first. Nothing was modified");
    for (const std::string& text : paths) {
        fs::path normalized = VT_TRY(normalize_selection_path(text));
        bool recorded = std::any_of(journal.only->begin(), journal.only->end(),
                                    [&](const std::string& only) { return fs::path(only) == normalized; });
        if (!recorded)
            return format_error(
                "this archive is partially extracted with other entries selected, and '{}' is not one of them. "
                "Resume it without choosing entries to finish those, or run restore first. Nothing was modified",
                path_text(normalized));
    }
    return ok_status();
}

Status check_volumes_present(const Journal& journal) {
    if (journal.done || journal.keep || journal.parts.size() < 2) return ok_status();
    uint64_t start = journal.parts.front().size;
    for (size_t i = 1; i < journal.parts.size(); ++i) {
        const JournalPart& volume = journal.parts[i];
        if (start < journal.committed_len && metadata_readable(volume.path))
            return format_error(
                "{} was moved or deleted during the extraction, but {} and the rest of the archive still need it. "
                "Put it back to resume. Nothing was modified",
                shown(journal.parts.front().path), shown(volume.path));
        if (__builtin_add_overflow(start, volume.size, &start)) start = std::numeric_limits<uint64_t>::max();
    }
    return ok_status();
}

std::string archive_display_name(const ArchivePlan& plan) {
    const VolumeList& volumes = plan.volumes->list();
    std::string name = path_text(volumes.front().path.filename());
    if (volumes.size() == 1) return name;
    return fmt::format("{} (+{} more parts)", name, volumes.size() - 1);
}

fs::path default_output_folder(const fs::path& archive) {
    const std::string name = path_text(archive.filename());
    std::string stem = name;
    cut_last_suffix(stem, numbered_suffix);
    cut_last_suffix(stem, split_zip_suffix);
    cut_archive_suffix(stem);
    const bool only_dots_and_spaces =
        std::all_of(stem.begin(), stem.end(), [](char c) { return c == '.' || c == ' '; });
    const std::string folder = (stem == name || stem.empty() || only_dots_and_spaces) ? name + "-extract" : stem;
    fs::path result = archive;
    result.replace_filename(folder);
    return result;
}

bool single_top_level_name(const ArchivePlan& plan) {
    std::optional<fs::path> first;
    for (const Part& part : plan.parts)
        for (const PlanEntry& entry : part.entries) {
            if (entry.path.empty()) continue;
            const fs::path component = entry.path.first_component();
            if (!first)
                first = component;
            else if (first->native() != component.native())
                return false;
        }
    return first.has_value();
}

}  // namespace vantrel
