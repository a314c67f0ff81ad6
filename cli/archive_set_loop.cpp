/*
 * Runs one step over several archive sets in turn, on the list left after duplicates are removed.
 * An error while opening a set is reported and turned into a status, so the later sets still run,
 * and the first status other than success is what the caller gets.
 */
#include "cli/archive_set_loop.h"

#include "cli/archive_sets.h"
#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/report_error.h"
#include "core/shown_text.h"

namespace vantrel::cli {

Result<std::uint8_t> run_archive_set_loop(const ArchiveSetLoop& loop, const ArchiveSetStep& step, size_t* sets) {
    // Resolved before any set is opened, so a bad argument ends the call with no step run and
    // `sets` untouched.
    const std::vector<std::filesystem::path> archives = VT_TRY(distinct_archive_sets(loop.archives));
    if (sets) *sets = archives.size();

    std::uint8_t status = exit_success;
    for (size_t i = 0; i < archives.size(); ++i) {
        const std::filesystem::path& archive = archives[i];
        if (archives.size() > 1 && !QUIET) {
            if (i > 0) print_console(ConsoleStream::out, "\n");
            if (loop.path_headings)
                print_console(ConsoleStream::out, styled(ConsoleStream::out, Style::bold, shown_path(archive)) + "\n");
        }
        std::uint8_t set_status = exit_success;
        {
            // Each set's session, with its volumes, is gone before the next opens.
            auto opened = obtain_password(archive, loop.destination, std::nullopt, ArchiveUse::Read, loop.password);
            set_status = opened ? step(*opened) : report_error(opened.error());
        }
        // Keeps the earliest failure: statuses 0, 4, 3 return 4.
        if (status == exit_success) status = set_status;
    }
    return status;
}

}  // namespace vantrel::cli
