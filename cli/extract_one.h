// One archive set through the extract command: the session, the checks made
// before anything is modified, the journal, the extraction under a progress
// bar with the pause flag, and the report.
#pragma once

#include "cli/extract_options.h"
#include "cli/stop_advice.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::cli {

struct ArchiveOutcome {
    struct Extracted {
        std::filesystem::path destination;
        // Absolute, in plan order; only for the nested pass, and never after a clean-up.
        std::vector<std::filesystem::path> written;
    };
    // Its reason is printed already.
    struct Stopped {
        bool progress_saved = false;
        uint8_t status = 1;
        std::optional<DamagedAt> damaged;  // the extraction stopped at damaged data
    };
    std::variant<Extracted, Stopped> value;
};

// An error returned has not been printed.
Result<ArchiveOutcome> extract_one(const std::filesystem::path& archive, std::optional<std::filesystem::path> output,
                                   std::optional<std::string> password, const ExtractOptions& options);

}  // namespace vantrel::cli
