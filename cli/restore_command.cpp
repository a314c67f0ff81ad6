/*
 * Runs the restore and words its result. On success the outcome goes through restore_report to
 * standard output; on failure the journal paths are resolved to find out whether the archive is
 * damaged in a way that also stops a resume. Such damage is told here in full and ends in a
 * status, while other errors go back to the caller untold.
 */
#include "cli/restore_command.h"

#include "cli/archive_sets.h"
#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/count_texts.h"
#include "cli/exit_status.h"
#include "cli/report_error.h"
#include "cli/stop_advice.h"
#include "cli/styling.h"
#include "core/engine/damage_way_out.h"
#include "core/engine/restore.h"
#include "core/session/session.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <string>

namespace vantrel::cli {

namespace fs = std::filesystem;

std::string restore_report(const RestoreOutcome& outcome) {
    const std::string name = shown_path(outcome.archive.filename());
    auto heading = [](const char* text) { return styled(ConsoleStream::out, Style::bold_green, text); };
    // A discarded job leaves the archive unmodified, so no format or entry count is told for it.
    std::string report =
        outcome.discarded
            ? fmt::format("{} {} was kept and was not modified.\n", heading("Extraction progress discarded."), name)
            : fmt::format("{} {} is a standard {} archive again and contains the {} not yet extracted.\n",
                          heading("Archive restored."), name, outcome.format, entries_text(outcome.entries));
    report += fmt::format("Extracted files remain in {}.\n", shown_path(outcome.destination));
    const std::string folder = shown_path(replaced_folder_path(outcome.destination));
    // Kept files whose extracted counterpart is gone: 5 kept with 2 changed gives 3. Without the
    // comparison, more changed paths than kept files would wrap the unsigned difference to a huge
    // count.
    const uint64_t gone =
        outcome.kept_replaced > outcome.changed.size() ? outcome.kept_replaced - outcome.changed.size() : 0;
    if (gone > 0)
        report += fmt::format("{} in {}, since {} no longer in the archive.\n", replaced_files_text(gone), folder,
                              gone == 1 ? "the file extracted at its path is" : "the files extracted at their paths are");
    if (!outcome.changed.empty()) {
        std::string names;
        for (const fs::path& path : outcome.changed) names += (names.empty() ? "" : ", ") + shown_path(path);
        report += outcome.changed.size() == 1
                      ? fmt::format("{} stays in {}: the file extracted at its path was changed since, so both are "
                                    "kept.\n",
                                    names, folder)
                      : fmt::format("{} stay in {}: the files extracted at their paths were changed since, so both "
                                    "copies of each are kept.\n",
                                    names, folder);
    }
    return report;
}

Result<std::uint8_t> run_restore(const Restore& command) {
    Result<RestoreOutcome> restored = restore_archive(command.archive, command.output);
    if (!restored) {
        // Neither restore nor extract goes on: what stays, and how to end the extraction.
        auto resolved = resolve_journal_paths(command.archive);
        // Needs the resolved paths; without them no damage is settled and the restore's own error
        // is returned.
        std::optional<DamagedAt> damage =
            resolved ? settle_resume_planning_damage(restored.error(), resolved->second) : std::nullopt;
        if (!damage) return std::move(restored).error();
        // From here the error is told on the spot and a status is returned as a value; returning
        // the error as well would have it reported a second time by the caller.
        print_error_line(restored.error());
        print_console(ConsoleStream::err, damaged_archive_text(command.archive, *damage) + "\n");
        return exit_damaged;
    }
    const RestoreOutcome& outcome = *restored;
    if (!QUIET) print_console(ConsoleStream::out, restore_report(outcome));
    return exit_success;
}

}  // namespace vantrel::cli
