// Leftovers of an interrupted run: before a resumed extraction writes a part
// again, the files it may have written of that part, and their working files,
// are removed so every entry is written afresh as a new file. A leftover is
// removed only once every component of its path is shown, by the folder
// listings, to be spelled on disk exactly as the archive spells it; anything
// else cannot have been made by this extraction and is left alone.
#pragma once

#include "core/engine/archive_plan.h"
#include "core/result.h"

#include <filesystem>

namespace vantrel {

// With `include_resumed_entry` false, the entry inside which the plan resumes
// keeps its partly written file. Either every leftover is proven and removed,
// or a refusal leaves the destination untouched.
Status scan_output_tree(const ArchivePlan& plan, const std::filesystem::path& destination,
                        bool include_resumed_entry);

// Only the working files of the plan's entries, proven the same way: the files
// that passed their check and got their final names stay, where the archive
// stays whole and an extraction that ends keeps them.
Status remove_working_files(const ArchivePlan& plan, const std::filesystem::path& destination);

}  // namespace vantrel
