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

// What a run before any commit knows of the folders it may remove when the
// job ends there: the outermost ones missing when it began and, where an
// earlier run of the job went before it (killed or stopped), that the folders
// it found may be that run's as well as the user's.
struct RunNewFolders {
    std::vector<std::filesystem::path> outermost;
    bool after_earlier_run = false;
    bool operator==(const RunNewFolders&) const = default;
};

// Looked up before anything is written: one lookup for a destination that does
// not exist yet, else one per folder that exists and each first missing one.
std::vector<std::filesystem::path> outermost_missing_folders(const std::vector<Part>& parts,
                                                             const std::filesystem::path& destination);

// Whether `folder` is one of `outermost` or lies below one of them.
bool below_missing_folder(const std::filesystem::path& folder, const std::set<std::filesystem::path>& outermost);

// Removes `folder` and the folders above it that lie below one of
// `outermost`, deepest first, each only while it is empty.
void remove_empty_made_folders(const std::filesystem::path& folder, const std::set<std::filesystem::path>& outermost);

}  // namespace vantrel
