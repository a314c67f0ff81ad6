#include "cli/stop_summary.h"

#include "cli/exit_status.h"
#include "cli/styling.h"
#include "core/shown_text.h"

#include <fmt/format.h>

namespace vantrel::cli {

std::string stop_summary(std::string_view heading, std::span<const std::filesystem::path> archives,
                         size_t stopped_at, uint8_t status, bool progress_saved, std::string_view closing) {
    std::string rows = "\n" + styled(ConsoleStream::out, Style::bold_red, heading) + "\n";
    for (size_t j = 0; j < archives.size(); ++j) {
        std::string state;
        if (j < stopped_at) {
            state = "extracted";
        } else if (j == stopped_at) {
            state = status == exit_paused ? "paused" : "not extracted";
            if (progress_saved) state = fmt::format("{}, progress saved", state);
        } else {
            state = "not started";
        }
        rows += fmt::format("  {}  {}\n", shown_path(archives[j]),
                            styled(ConsoleStream::out, Style::dim, "(" + state + ")"));
    }
    rows += closing;
    rows += "\n";
    return rows;
}

}  // namespace vantrel::cli
