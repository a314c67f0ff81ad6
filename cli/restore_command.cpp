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

namespace {

std::string restore_report(const RestoreOutcome& outcome) {
    const std::string name = shown_path(outcome.archive.filename());
    auto heading = [](const char* text) { return styled(ConsoleStream::out, Style::bold_green, text); };
    std::string report =
        outcome.discarded
            ? fmt::format("{} {} was kept and was not modified.\n", heading("Extraction progress discarded."), name)
            : fmt::format("{} {} is a standard {} archive again and contains the {} not yet extracted.\n",
                          heading("Archive restored."), name, outcome.format, entries_text(outcome.entries));
    report += fmt::format("Extracted files remain in {}.\n", shown_path(outcome.destination));
    if (outcome.kept_replaced > 0)
        report += fmt::format("{} in {}, since {} no longer in the archive.\n",
                              replaced_files_text(outcome.kept_replaced),
                              shown_path(replaced_folder_path(outcome.destination)),
                              outcome.kept_replaced == 1 ? "the file extracted at its path is"
                                                         : "the files extracted at their paths are");
    return report;
}

}  // namespace

Result<std::uint8_t> run_restore(const Restore& command) {
    Result<RestoreOutcome> restored = restore_archive(command.archive, command.output);
    if (!restored) {
        // Neither restore nor extract goes on: what stays, and how to end the extraction.
        auto resolved = resolve_journal_paths(command.archive);
        std::optional<DamagedAt> damage =
            resolved ? settle_resume_planning_damage(restored.error(), resolved->second) : std::nullopt;
        if (!damage) return std::move(restored).error();
        print_error_line(restored.error());
        print_console(ConsoleStream::err, damaged_archive_text(command.archive, *damage) + "\n");
        return exit_damaged;
    }
    const RestoreOutcome& outcome = *restored;
    if (!QUIET) print_console(ConsoleStream::out, restore_report(outcome));
    return exit_success;
}

}  // namespace vantrel::cli
