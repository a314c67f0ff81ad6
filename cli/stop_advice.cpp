#include "cli/stop_advice.h"

#include "core/engine/format_bytes.h"
#include "core/engine/tar_stream_extract.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <string_view>

namespace vantrel::cli {

std::optional<DamagedAt> damage_in(const EngineError& error) {
    if (!error.chain_has(ErrorKind::Damaged)) return std::nullopt;
    const bool changed_stream = error.full_text().find(archive_changed_text) != std::string::npos;
    constexpr std::string_view opening = "extracting '";
    const auto& lines = error.context();
    // Context lines run innermost first; the entry is the one closest to the damage.
    for (const std::string& line : lines)
        if (line.size() > opening.size() && line.starts_with(opening) && line.back() == '\'')
            return DamagedAt{line.substr(opening.size(), line.size() - opening.size() - 1), changed_stream};
    return DamagedAt{{}, changed_stream};
}

std::string damaged_archive_text(const std::filesystem::path& archive, const DamagedAt& damage) {
    const std::string where = damage.entry.empty() ? std::string() : fmt::format(" at '{}'", shown_text(damage.entry));
    if (damage.changed_stream && damage.released)
        return fmt::format(
            "{} is damaged{}, so running the same command again would stop there too. Progress is saved, but the "
            "front of the archive is already released, so `vantrel restore` cannot rebuild it whole: the files "
            "extracted so far stay where they are, and the archive keeps only its data after the last resume point.",
            shown_path(archive), where);
    if (damage.nothing_saved && !damage.changed_stream)
        return fmt::format(
            "{} is damaged{}, so running the same command again would stop there too. Nothing is saved yet and "
            "nothing of the archive was released: it is as it was, and `vantrel restore` has nothing to rebuild.",
            shown_path(archive), where);
    if (damage.changed_stream)
        return fmt::format(
            "{} is damaged{}, so running the same command again would stop there too, and `vantrel restore` cannot "
            "read it either. Nothing of it was released: with an undamaged copy in its place, the same command "
            "resumes the extraction.",
            shown_path(archive), where);
    return fmt::format("{} is damaged{}, so running the same command again would stop there too. Progress is saved: "
                       "`vantrel restore {}` turns what is left of the archive back into a standard archive.",
                       shown_path(archive), where, shown_path(archive));
}

std::optional<DamagedAt> stop_damage(const EngineError& error, const StopPoint& stop, bool released) {
    std::optional<DamagedAt> damage = damage_in(error);
    if (!damage) return std::nullopt;
    damage->released = damage->changed_stream && released;
    damage->nothing_saved = stop.restarts() && !damage->released;
    return damage;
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
    else
        kept = stop.redone == 0 ? std::string("Progress is saved.")
                                : fmt::format("Progress is saved: {} is kept, and the {} written since then will be "
                                              "written again when it resumes.",
                                              format_bytes(stop.saved), redone);
    return kept + (stop.restarts() ? " Run the same command to start it again." : " Run the same command to resume.");
}

std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 const StopPoint& stop, bool released) {
    if (auto damage = stop_damage(error, stop, released)) return damaged_archive_text(archive, *damage);
    const std::string text = error.full_text();
    if (text.find("Progress is saved") != std::string::npos || text.find("Nothing is saved yet") != std::string::npos)
        return std::nullopt;
    return stop_point_text(stop);
}

std::string paused_extraction_text(const StopPoint& stop) {
    if (stop.redone == 0) return "Extraction paused. Run the same command to resume.";
    return "Extraction paused. " + stop_point_text(stop);
}

}  // namespace vantrel::cli
