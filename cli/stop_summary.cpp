/*
 * Builds the text shown when a run over several archives stops, giving each row its state by
 * comparing its index with `stopped_at`.
 */
#include "cli/stop_summary.h"

#include "cli/exit_status.h"
#include "cli/styling.h"
#include "core/shown_text.h"

#include <fmt/format.h>

namespace vantrel::cli {

std::string stop_summary(std::string_view heading, std::span<const std::filesystem::path> archives,
                         size_t stopped_at, const StopState& stop, std::string_view closing) {
    std::string rows = "\n" + styled(ConsoleStream::out, Style::bold_red, heading) + "\n";
    for (size_t j = 0; j < archives.size(); ++j) {
        std::string state;
        if (j < stopped_at) {
            state = "extracted";
        } else if (j == stopped_at) {
            // The paused status is tested first, so a stop that carries both it and damage still
            // reads "paused".
            state = stop.status == exit_paused ? "paused" : stop.damaged ? "damaged" : "not extracted";
            if (stop.progress_saved) state = fmt::format("{}, progress saved", state);
        } else {
            state = "not started";
        }
        rows += fmt::format("  {}  {}\n", shown_path(archives[j]),
                            styled(ConsoleStream::out, Style::dim, "(" + state + ")"));
    }
    rows += closing;
    rows += "\n";
    // `stopped_at` must be a valid index into `archives` here, as the lookup is not checked.
    if (stop.damaged) rows += damaged_archive_text(archives[stopped_at], *stop.damaged) + "\n";
    return rows;
}

}  // namespace vantrel::cli
