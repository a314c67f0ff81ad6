#include "cli/obtain_password.h"

#include "cli/console_input.h"
#include "cli/password_prompt.h"
#include "cli/progress_display.h"
#include "core/engine/password_proof.h"

#include <memory>

namespace vantrel::cli {

Result<OpenedSession> obtain_password(const std::filesystem::path& archive,
                                      const std::optional<std::filesystem::path>& output,
                                      const std::optional<std::vector<std::filesystem::path>>& only,
                                      bool for_extract, std::optional<std::string> password) {
    auto [first_volume, paths] = VT_TRY(resolve_journal_paths(archive));

    std::optional<std::vector<std::string>> selection;
    if (only) {
        selection.emplace();
        for (const std::filesystem::path& path : *only) selection->push_back(path.string());
    }

    auto counter = std::make_shared<ReadProgress>();
    std::optional<ProgressThread> reading(spawn_progress_thread(counter));
    // Nothing may redraw while the user types, and the display never comes back.
    auto stop_reading = [&reading] {
        if (!reading) return;
        join_progress_thread(std::move(*reading));
        reading.reset();
    };

    ConsolePasswordPrompt prompt(stop_reading, stdin_is_terminal(), read_hidden_line);
    Result<Session> session =
        open_session_with_password(first_volume, paths, output, selection, for_extract, password, prompt, counter,
                                   nullptr, [](ArchivePlan& plan) { return verify_password(plan); });
    stop_reading();
    if (!session) {
        if (prompt.interrupted()) return paused();
        return std::move(session).error();
    }
    return OpenedSession{std::move(session).value(), std::move(paths)};
}

}  // namespace vantrel::cli
