#include "cli/stop_advice.h"

#include "cli/exit_status.h"
#include "core/engine/format_bytes.h"
#include "core/shown_text.h"

#include <fmt/format.h>

namespace vantrel::cli {

std::string damaged_archive_text(const std::filesystem::path& archive, const DamagedAt& damage) {
    const std::string where = damage.entry.empty() ? std::string() : fmt::format(" at '{}'", shown_text(damage.entry));
    switch (damage.advice) {
        case DamageAdvice::ChangedReleased:
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too. Progress is saved, but "
                "the front of the archive is already released, so `vantrel restore` cannot rebuild it whole: the "
                "files extracted so far stay where they are, and the archive keeps only its data after the last "
                "resume point.",
                shown_path(archive), where);
        case DamageAdvice::AsItWas:
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too. Nothing is saved yet and "
                "nothing of the archive was released: it is as it was, and `vantrel restore` has nothing to "
                "rebuild.",
                shown_path(archive), where);
        case DamageAdvice::ChangedKept:
            return fmt::format(
                "{} is damaged{}, so running the same command again would stop there too, and `vantrel restore` "
                "cannot read it either. Nothing of it was released: with an undamaged copy in its place, the same "
                "command resumes the extraction.",
                shown_path(archive), where);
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

std::string stop_point_text(const StopPoint& stop) {
    const std::string redone = format_bytes(stop.redone);
    std::string kept;
    if (stop.restarts())
        kept = stop.redone == 0 ? std::string("Nothing is saved yet: the extraction will start again from the "
                                              "beginning.")
                                : fmt::format("Nothing is saved yet: the extraction will start again from the "
                                              "beginning, and the {} written so far will be written again.",
                                              redone);
    else if (stop.redone == 0)
        kept = "Progress is saved.";
    else if (stop.saved == 0)
        // A commit of folders, links and empty files alone still cut the archive.
        kept = fmt::format("Progress is saved: the entries without data are kept, and the {} written since then will "
                           "be written again when it resumes.",
                           redone);
    else
        kept = fmt::format("Progress is saved: {} is kept, and the {} written since then will be written again when "
                           "it resumes.",
                           format_bytes(stop.saved), redone);
    return kept + (stop.restarts() ? " Run the same command to start it again." : " Run the same command to resume.");
}

std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 const StopPoint& stop, bool released) {
    if (auto damage = stop_damage(error, stop, released)) return damaged_archive_text(archive, *damage);
    // A lack of space the run explained says itself what is saved.
    if (error.is(ErrorKind::NoSpace)) return std::nullopt;
    return stop_point_text(stop);
}

uint8_t stopped_extraction_status(const EngineError& error, const StopPoint& stop) {
    if (error.chain_has(ErrorKind::WrongPassword)) return exit_password;
    if (error.chain_has(ErrorKind::Damaged)) return exit_damaged;
    if (stop.restarts() && is_space_shortage(error)) return exit_no_space;
    return exit_failure;
}

std::string paused_extraction_text(const StopPoint& stop) {
    if (stop.committed && stop.redone == 0) return "Extraction paused. Run the same command to resume.";
    return "Extraction paused. " + stop_point_text(stop);
}

}  // namespace vantrel::cli
