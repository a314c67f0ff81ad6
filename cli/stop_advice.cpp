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

std::optional<std::string> saved_progress_advice(const EngineError& error, const std::filesystem::path& archive,
                                                 bool released) {
    if (auto damage = damage_in(error)) {
        damage->released = damage->changed_stream && released;
        return damaged_archive_text(archive, *damage);
    }
    if (error.full_text().find("Progress is saved") != std::string::npos) return std::nullopt;
    return std::string("Progress is saved. Run the same command to resume.");
}

std::string paused_extraction_text(uint64_t saved, uint64_t redone) {
    if (redone == 0) return "Extraction paused. Run the same command to resume.";
    if (saved == 0)
        return fmt::format("Extraction paused. Nothing is saved yet: the extraction will start again from the "
                           "beginning, and the {} written so far will be written again. Run the same command to "
                           "start it again.",
                           format_bytes(redone));
    return fmt::format("Extraction paused. Progress is saved: {} is kept, and the {} written since then will be "
                       "written again when it resumes. Run the same command to resume.",
                       format_bytes(saved), format_bytes(redone));
}

}  // namespace vantrel::cli
