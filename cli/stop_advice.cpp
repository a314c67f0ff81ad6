/*
 * Words what a stopped extraction tells the user and picks its exit status. In
 * saved_progress_advice, damage leads to damaged_archive_text, which picks a text by the damage's
 * advice and fills it from what the job leaves behind; otherwise stop_point_text tells what is
 * saved, unless a lack of space has told it already. Optional pieces come back empty or with their
 * own leading blank, so they can be appended without checks. The functions return their text or
 * write it to a buffer, and leave printing to the caller.
 */
#include "cli/stop_advice.h"

#include "cli/count_texts.h"
#include "cli/exit_status.h"
#include "core/engine/format_bytes.h"
#include "core/engine/replaced_files.h"
#include "core/shown_text.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

// "a, b and c".
std::string listed_paths(const std::vector<std::filesystem::path>& paths) {
    std::string out;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Joins from the front: with 3 paths, i = 1 gets a comma and i = 2, the last, gets " and
        // "; 2 paths give "a and b" and 1 path stands alone.
        if (i > 0) out += i + 1 == paths.size() ? " and " : ", ";
        out += shown_path(paths[i]);
    }
    return out;
}

// How to end a job that can go no further.
std::string ending_text(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& leftovers) {
    return fmt::format("To end the extraction, delete {}, and {} itself once you no longer need what is left of it.",
                       listed_paths(leftovers), shown_path(archive));
}

// Where the user's own files that the job moved aside are, each named; empty when none are.
std::string replaced_text(const JobRemains& remains) {
    // Non-empty results begin with a blank, so callers append them straight after a full stop and
    // need not test for the empty case.
    if (remains.replaced.empty()) return {};
    const std::string folder = shown_path(replaced_folder_path(remains.destination));
    if (remains.replaced.size() == 1)
        return fmt::format(" 1 file of yours that this extraction replaced is kept in {}: {}. It is not among the "
                           "files to delete.",
                           folder, listed_paths(remains.replaced));
    return fmt::format(" {} files of yours that this extraction replaced are kept in {}: {}. They are not among the "
                       "files to delete.",
                       remains.replaced.size(), folder, listed_paths(remains.replaced));
}

// What an extraction that committed nothing, and was ended, leaves.
std::string ended_text(const JobRemains& remains) {
    // Left without a full stop, as the returns below either close the sentence or carry it on with
    // ", and nothing else".
    std::string kept = remains.extracted == 0 ? std::string("Nothing was extracted")
                       : remains.extracted == 1
                           ? fmt::format("The file extracted before the damage was found stays in {}",
                                         shown_path(remains.destination))
                           : fmt::format("The {} files extracted before the damage was found stay in {}",
                                         remains.extracted, shown_path(remains.destination));
    if (remains.leftovers.empty() && !remains.folders_kept.empty()) {
        const bool one = remains.folders_kept.size() == 1;
        return fmt::format("{}. The empty {} {} {}: this extraction cannot tell whether it made {} or you did. "
                           "Nothing else of this extraction is left.{}",
                           kept, one ? "folder" : "folders", listed_paths(remains.folders_kept), one ? "stays" : "stay",
                           one ? "it" : "them", replaced_text(remains));
    }
    if (remains.leftovers.empty())
        return kept + ", and nothing else of this extraction is left." + replaced_text(remains);
    return fmt::format("{}. To end the extraction, delete {}.{}", kept, listed_paths(remains.leftovers),
                       replaced_text(remains));
}

// What a job that holds progress keeps in its destination: `extracted` entries.
std::string kept_text(const JobRemains& remains, uint64_t extracted) {
    // The count is a parameter of its own because the Kept advice can pass a lower number than
    // remains.extracted.
    const std::string where = shown_path(remains.destination);
    if (extracted == 0) return "No entry was extracted whole.";
    if (extracted == 1) return fmt::format("The 1 entry extracted so far stays in {}.", where);
    return fmt::format("The {} extracted so far stay in {}.", entries_text(extracted), where);
}

// Neither restore nor a rerun goes on: what stays, what cannot be extracted, how to end it.
std::string stranded_text(const std::filesystem::path& archive, const DamagedAt& damage) {
    const JobRemains remains = damage.remains.value_or(JobRemains{});
    const std::string kept = kept_text(remains, remains.extracted);
    // remains.left counts the damaged entry too when one is named: with 4 left, the text names it
    // and "the 3 entries not yet extracted". The branch for 1 or fewer comes first, so the
    // subtraction cannot go below 0.
    std::string lost;
    if (damage.entry.empty() && remains.left == 1)
        lost = fmt::format("The 1 entry not yet extracted cannot be extracted: it remains in what is left of {}.",
                           shown_path(archive));
    else if (damage.entry.empty())
        lost = fmt::format("The {} not yet extracted cannot be extracted: they remain in what is left of {}.",
                           entries_text(remains.left), shown_path(archive));
    else if (remains.left <= 1)
        lost = fmt::format("'{}' cannot be extracted: it remains in what is left of {}.", shown_text(damage.entry),
                           shown_path(archive));
    else
        lost = fmt::format("'{}' and the {} not yet extracted cannot be extracted: they remain in what is left of {}.",
                           shown_text(damage.entry), entries_text(remains.left - 1), shown_path(archive));
    return fmt::format("{} {} {}{}", kept, lost, ending_text(archive, remains.leftovers), replaced_text(remains));
}

}  // namespace

std::string damaged_archive_text(const std::filesystem::path& archive, const DamagedAt& damage) {
    // The leading blank is part of the piece: without an entry, the texts below read straight on.
    const std::string where = damage.entry.empty() ? std::string() : fmt::format(" at '{}'", shown_text(damage.entry));
    switch (damage.advice) {
        // Part of the archive is gone and a rebuild would be incomplete, so the text says what is
        // still held where, and adds how to end the job when the remains are known.
        case DamageAdvice::ChangedReleased:
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too. Progress is saved, but "
                "the front of the archive is already released, so `vantrel restore` cannot rebuild it whole: the "
                "files extracted so far stay where they are, and the archive keeps only its data after the last "
                "resume point.{}",
                shown_path(archive), where,
                damage.remains ? " " + ending_text(archive, damage.remains->leftovers) + replaced_text(*damage.remains)
                               : std::string());
        // The archive is whole and the job was ended, so the user gets no command to run, just
        // what was left in the destination.
        case DamageAdvice::AsItWas:
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too. Nothing of the archive was "
                "released: it is as it was.{}",
                shown_path(archive), where, damage.remains ? " " + ended_text(*damage.remains) : std::string());
        // Neither command helps here, so the text goes on to count what is extracted and what is
        // lost, and to name what to delete.
        case DamageAdvice::Stranded:
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too, and `vantrel restore` "
                "cannot rebuild it: part of the data of the entry being extracted is already released. {}",
                shown_path(archive), where, stranded_text(archive, damage));
        case DamageAdvice::Kept: {
            const JobRemains remains = damage.remains.value_or(JobRemains{});
            // What stays once restore has put the user's files back over the archive's copies.
            const uint64_t stays =
                remains.extracted > remains.replaced_over ? remains.extracted - remains.replaced_over : 0;
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too. The extraction kept {} "
                "whole: nothing of it was released, and `vantrel restore {}` ends the extraction{}. {}",
                shown_path(archive), where, shown_path(archive), shown_path(archive),
                remains.replaced.empty() ? "" : " and puts back the files of yours that it replaced",
                kept_text(remains, stays));
        }
        // Restore is no way out here, but with nothing released an undamaged copy can take the
        // archive's place and the extraction resumes from there.
        case DamageAdvice::ChangedKept:
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too, and `vantrel restore` "
                "cannot read it either. Nothing of it was released: with an undamaged copy in its place, the same "
                "command resumes the extraction.",
                shown_path(archive), where);
        // Worded apart from damage, because without checksums a rerun would succeed with changed
        // data instead of stopping.
        case DamageAdvice::ChangedUnchecked:
            return fmt::format(
                "{} changed after it was checked{}. Its data carries no checksums, so running the same command "
                "again would not notice the change: it would extract the changed data without an error. Nothing of "
                "it was released: with an undamaged copy in its place, the same command resumes the extraction.",
                shown_path(archive), where);
        case DamageAdvice::Restore: break;
    }
    return fmt::format("{} is damaged{}, so running the same command again would stop there too. Progress is saved: "
                       "`vantrel restore {}` turns what is left of the archive back into a standard archive.",
                       shown_path(archive), where, shown_path(archive));
}

// Appends to the caller's buffer instead of returning a string; fmt::memory_buffer holds short
// text inside itself, so a short text needs no heap memory.
void stop_point_text_to(fmt::memory_buffer& out, const StopPoint& stop) {
    const auto add = [&](std::string_view text) { out.append(text); };
    // Comes first because it returns: the lines after it take for granted that some progress is
    // saved.
    if (stop.restarts()) {
        add("Nothing is saved yet: the extraction will start again from the beginning");
        if (stop.redone != 0) {
            add(", and the ");
            format_bytes_to(out, stop.redone);
            add(" written so far will be written again");
        }
        add(". Run the same command to start it again.");
        return;
    }
    // With nothing to write again the text is "Progress is saved. Run the same command to
    // resume."; otherwise the saved part, if it has bytes, and the part to redo are given as
    // sizes.
    if (stop.redone == 0) {
        add("Progress is saved.");
    } else {
        if (stop.saved == 0) {
            // A commit of folders, links and empty files alone still cut the archive.
            add("Progress is saved: the entries without data are kept, and the ");
        } else {
            add("Progress is saved: ");
            format_bytes_to(out, stop.saved);
            add(" is kept, and the ");
        }
        format_bytes_to(out, stop.redone);
        add(" written since then will be written again when it resumes.");
    }
    add(" Run the same command to resume.");
}

std::string stop_point_text(const StopPoint& stop) {
    fmt::memory_buffer out;
    stop_point_text_to(out, stop);
    return fmt::to_string(out);
}

std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 const StopPoint& stop, bool released) {
    return saved_progress_advice(error, archive, stop, stop_damage(error, stop, released));
}

std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 const StopPoint& stop, const std::optional<DamagedAt>& damage) {
    // Checked before the lack of space, so a stop that has both gets the damage text.
    if (damage) return damaged_archive_text(archive, *damage);
    // A lack of space the run explained says itself what is saved.
    if (error.is(ErrorKind::NoSpace)) return std::nullopt;
    return stop_point_text(stop);
}

uint8_t stopped_extraction_status(const EngineError& error, const StopPoint& stop) {
    // The order decides when a chain holds several kinds: a wrong password wins over damage, and
    // damage over a lack of space.
    if (error.chain_has(ErrorKind::WrongPassword)) return exit_password;
    if (error.chain_has(ErrorKind::Damaged)) return exit_damaged;
    // A lack of space before this run saved anything leaves the archive as the
    // run found it, whether or not an earlier run saved progress.
    if (!stop.committed_by_run && is_space_shortage(error)) return exit_no_space;
    // Also reached by a lack of space after this run has committed something, since the archive is
    // then no longer as the run found it.
    return exit_failure;
}

std::string paused_extraction_text(const StopPoint& stop) {
    // The short form serves a pause with nothing to write again; other pauses, one before the
    // first commit included, get the full account of what is saved and what is redone.
    if (stop.committed && stop.redone == 0) return "Extraction paused. Run the same command to resume.";
    return "Extraction paused. " + stop_point_text(stop);
}

}  // namespace vantrel::cli
