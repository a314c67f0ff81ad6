// The folders a run makes, told from those the user had: the outermost
// folders missing when the run begins, on the way to the destination and on
// the plan's paths. Whatever the run finds at or below one of them later, it
// made; every other folder was there before and is never removed for it.
#pragma once

#include "core/engine/plan_types.h"

#include <filesystem>
#include <set>
#include <vector>

namespace vantrel {

// Looked up before anything is written: one lookup for a destination that does
// not exist yet, else one per folder that exists and each first missing one.
std::vector<std::filesystem::path> outermost_missing_folders(const std::vector<Part>& parts,
                                                             const std::filesystem::path& destination);

// Whether `folder` is one of `outermost` or lies below one of them.
bool below_missing_folder(const std::filesystem::path& folder, const std::set<std::filesystem::path>& outermost);

}  // namespace vantrel
