// The rows of the summary written when a run over several archives stops:
// each archive with its state in parentheses.
#pragma once

#include "cli/stop_advice.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::cli {

// How the archive at `stopped_at` stopped.
struct StopState {
    uint8_t status = 1;
    bool progress_saved = false;
    std::optional<DamagedAt> damaged;
};

// An empty line, the heading in bold red, then "  <path>  (extracted)"
// before `stopped_at`, "paused", "damaged" or "not extracted" (", progress
// saved" added when saved) at it, "not started" after it, and the closing
// line; for damage, the damaged-archive line after it.
std::string stop_summary(std::string_view heading, std::span<const std::filesystem::path> archives,
                         size_t stopped_at, const StopState& stop, std::string_view closing);

}  // namespace vantrel::cli
