// The rows of the summary written when a run over several archives stops:
// each archive with its state in parentheses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::cli {

// An empty line, the heading in bold red, then "  <path>  (extracted)"
// before `stopped_at`, "paused" or "not extracted" (", progress saved" added
// when saved) at it, "not started" after it, and the closing line.
std::string stop_summary(std::string_view heading, std::span<const std::filesystem::path> archives,
                         size_t stopped_at, uint8_t status, bool progress_saved, std::string_view closing);

}  // namespace vantrel::cli
