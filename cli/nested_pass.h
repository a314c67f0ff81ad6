// The --nested pass: once every given archive is extracted, the archives
// among the files this run wrote are extracted too, one level deep, each
// into its own folder next to it.
#pragma once

#include "cli/extract_options.h"
#include "cli/stop_summary.h"
#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::cli {

// The paths of the parts' file entries, in plan order.
std::vector<std::filesystem::path> collect_part_paths(std::span<const Part> parts);

// The collected paths under `destination`, made absolute without touching
// the disk; the entries whose existing files were kept are left out.
std::vector<std::filesystem::path> written_file_paths(std::span<const std::filesystem::path> entries,
                                                      std::span<const std::filesystem::path> kept,
                                                      const std::filesystem::path& destination);

// Whether two paths name the same thing component by component (separators
// and "." components aside).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The archives among `written` that the pass extracts: a set counts once,
// only when every one of its volumes was written by this run, and never when
// it is one of the given archive sets.
std::vector<std::filesystem::path> nested_candidates(std::span<const std::filesystem::path> sets,
                                                     std::span<const std::filesystem::path> written);

// Asks whether the `count` archives found may be removed as they are extracted.
Status confirm_nested(size_t count);

// The report of a pass that stopped at candidate `stopped_at` (from 0).
void print_nested_summary(std::span<const std::filesystem::path> candidates, size_t stopped_at, const StopState& stop);

// The pass itself: the exit status, or the error of a refused confirmation.
Result<uint8_t> run_nested_pass(std::span<const std::filesystem::path> sets,
                                std::span<const std::filesystem::path> written,
                                const std::optional<std::string>& password, const ExtractOptions& options);

}  // namespace vantrel::cli
