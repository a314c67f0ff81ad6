/*
 * Prints the entries of archives as a size column and a path, closed by a line of totals. run_list
 * gives list_set to the archive set loop as the work for an opened session; list_set walks that
 * session's plan and has entry_line format each entry.
 */
#include "cli/archive_commands.h"
#include "cli/archive_set_loop.h"
#include "cli/console_output.h"
#include "cli/count_texts.h"
#include "cli/exit_status.h"
#include "cli/report_error.h"
#include "core/engine/format_bytes.h"
#include "core/engine/space_plan.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <string>

namespace vantrel::cli {

namespace {

constexpr ConsoleStream out = ConsoleStream::out;
constexpr size_t listing_write_bytes = 64 * 1024;

// Entries other than files get a blank size of the same width, so the path starts in column 13 on
// every line: ten for the size, then two spaces.
std::string entry_line(const PlanEntry& entry) {
    const std::string path = shown_path(entry.path);
    if (entry.kind.is_folder()) return fmt::format("{:>10}  {}/", "", path);
    if (entry.kind.is_symlink()) return fmt::format("{:>10}  {} {}", "", path, styled(out, Style::dim, "(symlink)"));
    if (const auto* target = entry.kind.hard_link_target())
        return fmt::format("{:>10}  {} {}", "", path,
                           styled(out, Style::dim, fmt::format("(link to {})", shown_path(*target))));
    return fmt::format("{:>10}  {}", format_bytes(entry.size), path);
}

// The listing is the product of the command, so --quiet keeps it.
std::uint8_t list_set(OpenedSession& opened) {
    const ArchivePlan* plan = opened.session.plan();
    if (!plan) return report_error(error_msg_static("no entries remain in this archive"));

    std::string text = styled(out, Style::bold, fmt::format("{:>10}  Name", "Size")) + "\n";
    uint64_t entries = 0;
    // Parts are walked last to first while the entries inside a part keep their order: parts {c,
    // d} and {a, b} are listed as a, b, c, d.
    for (auto part = plan->parts.rbegin(); part != plan->parts.rend(); ++part)
        for (const PlanEntry& entry : part->entries) {
            text += entry_line(entry) + "\n";
            ++entries;
            // Written as it grows, so that the listing's text is never held whole beside the plan.
            if (text.size() >= listing_write_bytes) {
                print_console(out, text);
                text.clear();
            }
        }
    text += styled(out, Style::dim,
                   fmt::format("{}, {} uncompressed, {} {} archive", entries_text(entries),
                               format_bytes(bytes_left_to_extract(*plan)), format_bytes(volume_set_length(*plan)),
                               plan->format)) +
            "\n";
    // Sends what stayed below the write threshold along with the totals. A plan with no entries
    // still prints the heading and this line.
    print_console(out, text);
    return exit_success;
}

}  // namespace

Result<std::uint8_t> run_list(const List& command) {
    ArchiveSetLoop loop{command.archives, std::nullopt, command.secret.password, true};
    return run_archive_set_loop(loop, [](OpenedSession& opened) { return list_set(opened); });
}

}  // namespace vantrel::cli
