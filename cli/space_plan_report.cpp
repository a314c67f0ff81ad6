/*
 * Prints the space estimate line by line and hands the verdict back as a bool. estimate_space
 * supplies the figures and the fit; the code here picks which of them to show from --quiet, the
 * journal, and whether the archive is kept. The heading, figures and notes are left out under
 * --quiet, but the lines explaining a misfit are printed either way. Sums with the reserve
 * saturate, so a huge --keep-free cannot wrap round and look small.
 */
#include "cli/space_plan_report.h"

#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/count_texts.h"
#include "core/engine/format_bytes.h"
#include "core/engine/space_plan.h"
#include "core/session/session.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <limits>
#include <string>
#include <string_view>

namespace vantrel::cli {

namespace {

constexpr ConsoleStream out = ConsoleStream::out;

uint64_t saturating_add(uint64_t a, uint64_t b) {
    // The test subtracts from the maximum instead of adding, since a + b would already have
    // wrapped by the time it could be compared.
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

void print_line(std::string_view text) { print_console(out, std::string(text) + "\n"); }

// Two blanks, the label padded to 29 characters, the value.
std::string figure_line(std::string_view label, std::string_view value) {
    // Padding touches the label alone, so escape codes in a styled value do not move the column.
    return fmt::format("  {:<29}{}", label, value);
}

void print_note(std::string_view text) { print_line("  " + styled(out, Style::dim, text)); }

uint64_t entry_count(const ArchivePlan& plan) {
    uint64_t count = 0;
    for (const Part& part : plan.parts) count += part.entries.size();
    return count;
}

}  // namespace

Result<bool> print_space_plan(ArchivePlan& plan, const std::filesystem::path& destination, const Journal* journal,
                              uint64_t keep_free, bool keep) {
    // The estimate comes before any output: when it fails, its error is returned and nothing has
    // been printed.
    const SpacePlan space = VT_TRY(estimate_space(plan, destination, journal != nullptr, keep_free, keep));
    const uint64_t remaining = bytes_left_to_extract(plan);

    if (!QUIET) {
        // On a resume the heading shows the journal's total for the whole job, and the line below
        // it how much of that is left; without a journal, what is left stands for the total.
        const uint64_t uncompressed = journal ? journal->total_size : remaining;
        print_line(fmt::format("{}  {} {}, {} uncompressed in {}",
                               styled(out, Style::bold, shown_text(archive_display_name(plan))),
                               format_bytes(volume_set_length(plan)), plan.format, format_bytes(uncompressed),
                               entries_text(entry_count(plan))));
        if (journal)
            print_line(fmt::format("  resuming: {} of {} remaining", format_bytes(remaining),
                                   format_bytes(journal->total_size)));
        print_line(figure_line("available", format_bytes(space.available)));
        if (!keep) print_line(figure_line("standard extraction needs", format_bytes(space.standard_need)));
        print_line(figure_line("required", styled(out, Style::bold, format_bytes(space.required))) + " " +
                   styled(out, Style::dim, fmt::format("(+{} reserved)", format_bytes(space.keep_free))));
        if (keep) {
            print_note("note: the archive is kept, so space is required for all extracted files");
        } else {
            if (!space.same_volume)
                print_note("note: the destination is on another drive, so removing the archive does not free space "
                           "there");
            if (space.no_release)
                print_note("note: this drive cannot release space inside a file, so the compressed archive remains "
                           "whole until extraction completes and room is required for the archive and every extracted "
                           "file");
        }
    }

    if (space.fits) {
        if (!QUIET) {
            print_line(figure_line("available after", format_bytes(space.available_after)));
            // Having exactly the standard need plus the reserve is enough: 10 GB needed and 1 GB
            // reserved pass with 11 GB available. Without fresh_start the hint is withheld.
            if (!keep && space.fresh_start && space.available >= saturating_add(space.standard_need, keep_free))
                print_note("note: there is also enough space to keep the archive (--keep-archive)");
        }
        return true;
    }

    const uint64_t needed = saturating_add(space.required, keep_free);
    // With 5 GB required, 1 GB kept free and 4 GB available, 2 GB is missing. The comparison keeps
    // the difference from wrapping when bytes suffice and inodes are what is short.
    const uint64_t missing = needed > space.available ? needed - space.available : 0;
    // Short of inodes alone, no byte is missing: freeing bytes would not help.
    if (missing != 0 || !space.short_of_inodes)
        print_line(fmt::format("{} {} more is required. Free up space or lower --keep-free.",
                               styled(out, Style::bold_red, "Insufficient disk space:"), format_bytes(missing)));
    // Can follow the byte shortage above, as both may hold. inodes_available must have a value
    // whenever short_of_inodes is set, since it is dereferenced here.
    if (space.short_of_inodes)
        print_line(fmt::format("{} the disk has room for {} more files; the archive needs {}. Delete some files on "
                               "the disk or choose another destination.",
                               styled(out, Style::bold_red, "Insufficient disk space:"), *space.inodes_available,
                               space.inodes_required));
    if (keep && space.fresh_start && space.available >= saturating_add(space.in_place_need, keep_free))
        print_line(fmt::format(
            "Without --keep-archive, the archive is removed during extraction and only {} is required.",
            format_bytes(space.in_place_need)));
    if (space.solid_block)
        print_line(styled(out, Style::dim,
                          "Most of the required space is one solid block, which can only be released after it is "
                          "fully extracted. Archives created with smaller solid blocks require much less space."));
    return false;
}

}  // namespace vantrel::cli
