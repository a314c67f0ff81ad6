// Opening an archive set for a console command: the engine's session, with
// the password proved when the archive holds encrypted entries.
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

// The password comes from --password (or VANTREL_PASSWORD), else from a
// hidden prompt on the terminal; four failed attempts in all.
Result<OpenedSession> obtain_password(const std::filesystem::path& archive,
                                      const std::optional<std::filesystem::path>& destination,
                                      const std::optional<std::vector<std::string>>& selection, ArchiveUse use,
                                      std::optional<std::string> password);

}  // namespace vantrel::cli
