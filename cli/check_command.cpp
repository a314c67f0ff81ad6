/*
 * Runs the check command: for each archive set it prints the space plan an extraction would follow
 * and turns the outcome into an exit status. run_check hands check_set to the archive set loop,
 * which calls it with an opened session. check_set branches on the session's state, new, resumable
 * or already extracted, and the first two end in a space plan whose answer fit_status converts.
 * The keep and reserve options feed the plan, and --replace only changes the wording of the note
 * on existing files.
 */
#include "cli/archive_commands.h"
#include "cli/archive_set_loop.h"
#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/count_texts.h"
#include "cli/exit_status.h"
#include "cli/in_place_check.h"
#include "cli/report_error.h"
#include "cli/space_plan_report.h"
#include "core/engine/replaced_files.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

constexpr ConsoleStream out = ConsoleStream::out;

// Keeps "could not tell" apart from "does not fit": a failed plan is reported with its own error
// status, while a finished plan that answers false gives exit_no_space.
std::uint8_t fit_status(const Result<bool>& fits) {
    if (!fits) return report_error(fits.error());
    return *fits ? exit_success : exit_no_space;
}

// What an extraction would meet in the destination; a listing that fails says nothing.
void print_existing_files_note(const ArchivePlan& plan, const std::filesystem::path& destination, bool replace) {
    auto existing = plan_replaced_files(plan.parts, destination);
    if (!existing || existing->empty() || QUIET) return;
    const std::string note =
        replace ? fmt::format("note: {} will be replaced", existing_files_text(existing->size()))
                : fmt::format("note: {} in the destination; extract with --replace to replace existing files",
                              files_exist_text(existing->size()));
    print_console(out, "  " + styled(out, Style::dim, note) + "\n");
}

std::uint8_t check_set(const Check& command, OpenedSession& opened) {
    const bool keep = command.keep.keep_archive;
    const uint64_t keep_free = command.space.keep_free;
    if (auto* fresh = std::get_if<Session::New>(&opened.session.value)) {
        // Asked before the plan is printed, so an archive that cannot be extracted this way ends
        // with the reason alone and no space figures.
        if (Status possible = check_in_place_possible(fresh->plan, keep); !possible)
            return report_error(possible.error());
        Result<bool> fits = print_space_plan(fresh->plan, fresh->destination, nullptr, keep_free, keep);
        // A plan that does not fit still gets the note, because fits tests whether there is an
        // answer and not whether that answer is true.
        if (fits) print_existing_files_note(fresh->plan, fresh->destination, command.replace.replace);
        return fit_status(fits);
    }
    if (auto* resume = std::get_if<Session::Resume>(&opened.session.value)) {
        if (keep && !resume->journal.keep)
            return report_error(error_msg_static(
                "this archive is partially extracted in place, so part of it is already removed and it cannot be "
                "kept. Resume without --keep-archive, or run restore first"));
        // The plan takes keep from the journal, not from the flag, so an extraction begun with the
        // archive kept is still planned that way when --keep-archive is absent now.
        return fit_status(print_space_plan(resume->plan, resume->journal.output, &resume->journal, keep_free,
                                           resume->journal.keep));
    }
    if (!QUIET) print_console(out, "All entries are already extracted. Run extract to complete the cleanup.\n");
    return exit_success;
}

}  // namespace

Result<std::uint8_t> run_check(const Check& command) {
    ArchiveSetLoop loop{command.target.archives, command.target.output, command.target.secret.password, false};
    size_t sets = 0;
    std::uint8_t status = VT_TRY(run_archive_set_loop(
        loop, [&](OpenedSession& opened) { return check_set(command, opened); },
        &sets));
    if (sets > 1 && !QUIET)
        print_console(out, "\n" +
                               styled(out, Style::dim,
                                      "Each archive is checked against the space available now. Extracting one "
                                      "changes the space available for the next; extract checks each one again "
                                      "just before it starts.") +
                               "\n");
    return status;
}

}  // namespace vantrel::cli
