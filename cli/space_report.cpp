/*
 * Builds the space plan's text in one string and prints it once; a separate function asks for
 * consent to remove the archive. print_space_plan takes its figures from estimate_space, adds
 * heading, figures and notes unless --quiet is on, adds the shortage lines when the plan does not
 * fit, and returns the estimate's verdict. The helpers for figures and notes end their lines
 * themselves, so the pieces are appended without separators. confirm_extraction shares just the
 * styling helper with the rest.
 */
#include "cli/space_report.h"

#include "cli/console_flags.h"
#include "cli/console_input.h"
#include "cli/console_output.h"
#include "core/engine/format_bytes.h"
#include "core/engine/space_plan.h"
#include "core/session/session.h"

#include <fmt/format.h>

#include <limits>

namespace vantrel::cli {

namespace {

// Leaves a gap of 4 after the longest label, "standard extraction needs", which has 25 characters.
constexpr size_t figure_label_width = 29;

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

std::string out_styled(Style style, std::string_view text) { return styled(ConsoleStream::out, style, text); }

std::string figure_line(std::string_view label, std::string value) {
    return fmt::format("  {:<{}}{}\n", label, figure_label_width, value);
}

std::string note_line(std::string_view text) { return "  " + out_styled(Style::dim, text) + "\n"; }

}  // namespace

std::string entries_text(uint64_t count) { return count == 1 ? "1 entry" : fmt::format("{} entries", count); }

uint64_t plan_entry_count(const ArchivePlan& plan) {
    uint64_t count = 0;
    for (const Part& part : plan.parts) count += part.entries.size();
    return count;
}

Result<bool> print_space_plan(ArchivePlan& plan, const std::filesystem::path& destination, const Journal* journal,
                              uint64_t keep_free, bool keep) {
    // A failed estimate is returned as the error before any text is built, so no partial plan is
    // shown.
    const SpacePlan space = VT_TRY(estimate_space(plan, destination, journal != nullptr, keep_free, keep));
    const uint64_t remaining = bytes_left_to_extract(plan);
    std::string text;

    if (!QUIET) {
        text += fmt::format("{}  {} {}, {} uncompressed in {}\n", out_styled(Style::bold, archive_display_name(plan)),
                            format_bytes(volume_set_length(plan)), plan.format,
                            format_bytes(journal ? journal->total_size : remaining),
                            entries_text(plan_entry_count(plan)));
        if (journal)
            text += fmt::format("  resuming: {} of {} remaining\n", format_bytes(remaining),
                                format_bytes(journal->total_size));
        text += figure_line("available", format_bytes(space.available));
        if (!keep) text += figure_line("standard extraction needs", format_bytes(space.standard_need));
        text += figure_line("required", out_styled(Style::bold, format_bytes(space.required)) + " " +
                                            out_styled(Style::dim, fmt::format("(+{} reserved)",
                                                                               format_bytes(space.keep_free))));
        if (keep) {
            text += note_line("note: the archive is kept, so space is required for all extracted files");
        } else {
            // These notes concern space won back by removing the archive, so they have no place
            // when it is kept; both can appear together.
            if (!space.same_volume)
                text += note_line(
                    "note: the destination is on another drive, so removing the archive does not free space there");
            if (space.no_release)
                text += note_line(
                    "note: this drive cannot release space inside a file, so the compressed archive remains whole "
                    "until extraction completes and room is required for the archive and every extracted file");
        }
    }

    // The reserve is added to the requirement for the shortfall: 8 GB required and 2 GB reserved
    // against 7 GB available leaves 3 GB missing.
    const uint64_t with_reserve = saturating_add(space.required, space.keep_free);
    if (space.fits) {
        if (!QUIET) {
            text += figure_line("available after", format_bytes(space.available_after));
            if (!keep && space.fresh_start && space.available >= saturating_add(space.standard_need, space.keep_free))
                text += note_line("note: there is also enough space to keep the archive (--keep-archive)");
        }
    } else {
        text += fmt::format("{} {} more is required. Free up space or lower --keep-free.\n",
                            out_styled(Style::bold_red, "Insufficient disk space:"),
                            format_bytes(with_reserve > space.available ? with_reserve - space.available : 0));
        // The counterpart of the hint above: a fresh run that does not fit with the archive kept
        // may fit when it is removed along the way.
        if (keep && space.fresh_start && space.available >= saturating_add(space.in_place_need, space.keep_free))
            text += fmt::format(
                "Without --keep-archive, the archive is removed during extraction and only {} is required.\n",
                format_bytes(space.in_place_need));
        if (space.solid_block)
            text += out_styled(Style::dim,
                               "Most of the required space is one solid block, which can only be released after it "
                               "is fully extracted. Archives created with smaller solid blocks require much less "
                               "space.") +
                    "\n";
    }
    // Under --quiet a plan that fits has added nothing, so the text is empty here; a misfit still
    // has its lines.
    print_console(ConsoleStream::out, text);
    return space.fits;
}

// Must be called before the archive is touched, since the cancel text promises that it was not
// modified. The outcome of ask_yes_no is returned as it is, so the caller gets a Status to pass on
// rather than a bool.
Status confirm_extraction(const std::string& display_name, const std::filesystem::path& destination) {
    return ask_yes_no(fmt::format("\nExtract to {} and remove {} during extraction? [y/N] ",
                                  out_styled(Style::bold, destination.string()), out_styled(Style::bold, display_name)),
                      "Vantrel removes the archive during extraction; pass --yes to confirm, or --keep-archive to "
                      "keep it",
                      "extraction cancelled. The archive was not modified");
}

}  // namespace vantrel::cli
