/*
 * Runs the archive sets in order through extract_one and turns each outcome into either the next
 * round or the exit status of the whole run. Checks that can refuse the run come before the loop,
 * and their errors go back to the caller unprinted. Inside the loop an error is reported at once
 * and becomes a status. The paths written by completed archives are gathered for the nested pass,
 * which starts only after the last set has completed.
 */
#include "cli/extract_command.h"

#include "cli/archive_sets.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/extract_one.h"
#include "cli/nested_pass.h"
#include "cli/pause_watcher.h"
#include "cli/report_error.h"
#include "cli/stop_summary.h"
#include "core/session/session.h"
#include "core/shown_text.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <system_error>

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

std::string out_styled(Style style, std::string_view text) { return styled(ConsoleStream::out, style, text); }

// Refuses before anything is modified when a set has neither its first volume nor its journal
// files (a tail or folders file alone is what an interrupted clean-up leaves).
Status check_sets_exist(const std::vector<fs::path>& sets) {
    for (const fs::path& set : sets) {
        auto [first, paths] = VT_TRY(resolve_journal_paths(set));
        auto missing = [](const fs::path& path) { return !platform::stat_path(path).ok(); };
        // One file of the four is enough to pass: a set whose first volume is gone may still have
        // a journal to resume or side files to clear.
        if (missing(first) && missing(paths.journal) && missing(paths.tail) && missing(paths.folders))
            return format_error("{} does not exist. No archive was extracted", shown_path(set));
    }
    return ok_status();
}

// `stopped_at` is an index from 0, shown from 1: index 1 of 3 sets reads "Stopped at archive 2 of
// 3."
void print_stop_summary(const std::vector<fs::path>& sets, size_t stopped_at, const StopState& stop) {
    print_console(ConsoleStream::out,
                  stop_summary(fmt::format("Stopped at archive {} of {}.", stopped_at + 1, sets.size()), sets,
                               stopped_at, stop,
                               "To continue, run extract again with the archives that are not extracted. An archive "
                               "with saved progress resumes where it stopped."));
}

}  // namespace

Result<std::uint8_t> extract_archives(Target target, ExtractOptions options) {
    const std::vector<fs::path> sets = VT_TRY(distinct_archive_sets(target.archives));
    const size_t n = sets.size();
    // Set before the loop because extract_one reads it to leave out its own advice on resuming;
    // print_stop_summary gives that advice for the whole run instead.
    options.several_archives = n >= 2;
    if (n >= 2 && options.only)
        return error_msg_static("--only selects entries of one archive; give a single archive with it");
    // Without this pass a missing third archive would come to light only after the first two had
    // been extracted.
    if (n >= 2) VT_TRY(check_sets_exist(sets));
    // Nothing is touched yet: whatever stops the run here leaves every archive as it was.
    VT_TRY_CONTEXT(install_ctrl_c_watcher(), "installing Ctrl+C handler (nothing was changed)");

    std::vector<fs::path> written;
    for (size_t i = 0; i < n; ++i) {
        if (n >= 2) {
            if (i > 0) print_info("\n");
            const std::string heading = fmt::format("Archive {} of {}:", i + 1, n);
            print_info(out_styled(Style::bold, heading) + " " + shown_path(sets[i]) + "\n");
        }
        // The output and password are copied, not moved, since the next archive needs them again,
        // and the nested pass needs the password.
        Result<ArchiveOutcome> outcome = extract_one(sets[i], target.output, target.secret.password, options);
        StopState stop;
        if (!outcome) {
            stop.status = report_error(outcome.error());
            // An error carries no word on saved progress, so it is read back from the journal.
            // Paths that cannot be resolved, no stop point, or one that restarts all count as
            // nothing saved.
            auto resolved = resolve_journal_paths(sets[i]);
            const std::optional<StopPoint> left = resolved ? journal_stop_point(resolved->second) : std::nullopt;
            stop.progress_saved = left && !left->restarts();
        } else if (auto* extracted = std::get_if<ArchiveOutcome::Extracted>(&outcome->value)) {
            written.insert(written.end(), std::make_move_iterator(extracted->written.begin()),
                           std::make_move_iterator(extracted->written.end()));
            // The only way to the next archive; the other outcomes fall through to the summary and
            // the return.
            continue;
        } else {
            const auto& stopped = std::get<ArchiveOutcome::Stopped>(outcome->value);
            stop = StopState{stopped.status, stopped.progress_saved, stopped.damaged};
        }
        if (n >= 2) print_stop_summary(sets, i, stop);
        return stop.status;
    }

    if (options.nested) {
        uint8_t status = VT_TRY(run_nested_pass(sets, written, target.secret.password, options));
        // A nested pass that ends with another status returns it here, before the closing line can
        // claim that all archives were extracted.
        if (status != exit_success) return status;
    }
    if (n >= 2) print_info("\n" + out_styled(Style::bold_green, fmt::format("All {} archives extracted.", n)) + "\n");
    return std::uint8_t{exit_success};
}

Result<std::uint8_t> run_extract_command(const Extract& record) {
    return extract_archives(record.target, extract_options_from(record));
}

}  // namespace vantrel::cli
