// Opening an archive set for a command: the session, with the password
// proved on one encrypted entry when the archive has any. The password comes
// from --password or VANTREL_PASSWORD, else from the hidden prompt.
#pragma once

#include "core/journal/journal_paths.h"
#include "core/result.h"
#include "core/session/session.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

struct OpenedSession {
    Session session;
    JournalPaths paths;
};

// A Ctrl+C at the prompt fails with the Paused kind.
Result<OpenedSession> obtain_password(const std::filesystem::path& archive,
                                      const std::optional<std::filesystem::path>& output,
                                      const std::optional<std::vector<std::filesystem::path>>& only,
                                      bool for_extract, std::optional<std::string> password);

}  // namespace vantrel::cli
