/*
 * Opens an archive for a console command: it finds the journal paths, starts the reading display,
 * runs the engine's password loop and returns the session together with those paths.
 */
#include "cli/obtain_password.h"

#include "cli/console_flags.h"
#include "cli/password_prompt.h"
#include "cli/progress_display.h"
#include "core/engine/password_proof.h"

#include <memory>
#include <utility>

namespace vantrel::cli {

Result<OpenedSession> obtain_password(const std::filesystem::path& archive,
                                      const std::optional<std::filesystem::path>& destination,
                                      const std::optional<std::vector<std::string>>& selection, ArchiveUse use,
                                      std::optional<std::string> password) {
    auto [first_volume, paths] = VT_TRY(resolve_journal_paths(archive));
    auto counter = std::make_shared<ReadProgress>();
    ConsolePrompt prompt(spawn_progress_thread(counter));
    // Ctrl+C while the archive is read ends the planning at its next read or entry.
    StopWhilePlanning stop(*counter, PAUSE);
    // The counter passed here is the one the display thread polls. If the opening fails, VT_TRY
    // returns early and the destructor of `prompt` joins that thread.
    Session session = VT_TRY(open_session_with_password(first_volume, paths, destination, selection, use,
                                                        password, prompt, counter, nullptr, verify_password));
    prompt.stop_display();
    return OpenedSession{std::move(session), std::move(paths)};
}

}  // namespace vantrel::cli
