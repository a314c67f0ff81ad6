/*
 * Tests archives by checking their volumes against a checksum list and then decoding their
 * entries. The set loop hands each opened session to `test_set`, whose status it takes back, and a
 * closing line follows when two or more sets passed. QUIET drops the lines about success, while
 * failures are still reported.
 */
#include "cli/archive_commands.h"
#include "cli/archive_set_loop.h"
#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/count_texts.h"
#include "cli/exit_status.h"
#include "cli/report_error.h"
#include "cli/verify_progress.h"
#include "core/shown_text.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

std::uint8_t test_set(OpenedSession& opened) {
    // Only a `Session::New` has its plan taken for the test; every other kind of session is
    // refused before any volume is read.
    auto* fresh = std::get_if<Session::New>(&opened.session.value);
    if (!fresh)
        return report_error(error_msg_static(
            "this archive is partially extracted and cannot be tested. Run extract to resume it, or restore to undo "
            "it"));
    ArchivePlan& plan = fresh->plan;

    // This result has two levels: an error when the check failed, and an empty optional when there
    // is no list, in which case the entries are tested without a "Checksums match" line.
    auto checksums = verify_sfv_with_progress(*plan.volumes);
    if (!checksums) return report_failed_verification(checksums.error());
    if (*checksums && !QUIET)
        print_console(ConsoleStream::out,
                      fmt::format("{} volumes verified against {}.\n",
                                  styled(ConsoleStream::out, Style::bold_green, "Checksums match:"),
                                  shown_path((*checksums)->filename())));

    if (Status verified = verify_with_progress(plan); !verified) return report_failed_verification(verified.error());
    if (!QUIET) {
        uint64_t entries = 0;
        for (const Part& part : plan.parts) entries += part.entries.size();
        print_console(ConsoleStream::out, fmt::format("{} {} verified.\n",
                                                      styled(ConsoleStream::out, Style::bold_green, "Test passed:"),
                                                      entries_text(entries)));
    }
    return exit_success;
}

}  // namespace

Result<std::uint8_t> run_test(const Test& command) {
    ArchiveSetLoop loop{command.archives, std::nullopt, command.secret.password, true};
    size_t sets = 0;
    std::uint8_t status = VT_TRY(run_archive_set_loop(
        loop, [](OpenedSession& opened) { return test_set(opened); }, &sets));
    // A single archive has its own "Test passed" line already, so the total is told from two sets
    // on.
    if (sets >= 2 && status == exit_success && !QUIET)
        print_console(ConsoleStream::out,
                      styled(ConsoleStream::out, Style::bold_green, fmt::format("All {} archives passed.", sets)) +
                          "\n");
    return status;
}

}  // namespace vantrel::cli
