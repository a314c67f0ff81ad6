// The options of one extract run, shared by all its archive sets.
#pragma once

#include "cli/command_line.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vantrel::cli {

struct ExtractOptions {
    std::optional<std::vector<std::filesystem::path>> only;  // none: every entry
    std::uint64_t keep_free = 0;
    bool keep = false;
    bool only_implies_keep = false;  // --only given without --keep-archive
    bool replace = false;
    bool skip_existing = false;
    bool verify_first = false;
    bool yes = false;
    bool several_archives = false;  // set by the driver over several archive sets
    bool nested = false;
};

// --only keeps the archive, as --keep-archive does.
ExtractOptions extract_options_from(const Extract& record);

}  // namespace vantrel::cli
