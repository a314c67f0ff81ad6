// Replaced files: the engine never writes over a file it did not create.
// Before the first part, every existing file at an entry path is moved into
// the working folder .vantrel-replaced at the destination's root; when the
// extraction has completed, each is settled by the caller's decision: replaced
// (deleted with the working folder), kept (moved back over the archive's
// copy), or kept beside it (the archive's copy takes a numbered name). The
// journal's Replace record and the working folder's content carry the state,
// so an interrupted move or settling resumes where it stopped.
#pragma once

#include "core/engine/plan_types.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr std::string_view replaced_folder_name = ".vantrel-replaced";

// The caller's decision for existing outputs; every existing output in neither
// list is replaced by the archive's copy.
struct ReplacedFiles {
    std::vector<std::filesystem::path> keep;  // the existing file stays, the archive's copy goes
    std::vector<std::filesystem::path> both;  // both stay, the archive's copy under a numbered name
};

std::filesystem::path replaced_folder_path(const std::filesystem::path& destination);

// From `position` on, the first entry of one part whose output exists and is
// not a plain folder (a link to a folder counts); advances `position` past it.
std::optional<std::filesystem::path> next_existing_output(std::span<const PlanEntry> entries,
                                                          size_t& position,
                                                          const std::filesystem::path& destination);

// The existing outputs of a plan in plan order, each tested when asked for.
// None when the destination cannot be read (it does not exist yet).
class ExistingOutputPaths {
public:
    ExistingOutputPaths(std::span<const Part> parts, const std::filesystem::path& destination);
    std::optional<std::filesystem::path> next();

private:
    std::span<const Part> parts_;
    std::filesystem::path destination_;
    size_t part_ = 0;
    size_t entry_ = 0;
};

ExistingOutputPaths existing_output_paths(std::span<const Part> parts,
                                          const std::filesystem::path& destination);

// The existing-output list, after the checks that moving them aside needs.
Result<std::vector<std::filesystem::path>> plan_replaced_files(
    std::span<const Part> parts, const std::filesystem::path& destination);

// The checks of plan_replaced_files on the files `listed` to move aside, the
// working folder's own presence aside.
Status check_replaceable(std::span<const Part> parts, std::span<const std::filesystem::path> listed,
                         const std::filesystem::path& destination);

// The journal's record: the decision's lists reduced to existing outputs.
Replace build_replace_record(std::span<const std::filesystem::path> existing,
                             const ReplacedFiles& decision);

// The outermost ancestor of `relative` (itself excluded) that is a symbolic
// link below `base`, as a relative path.
std::optional<std::filesystem::path> first_link_ancestor(const std::filesystem::path& base,
                                                         const std::filesystem::path& relative);

// Moves the existing outputs aside when the journal's record says they are not
// moved yet, syncs the folders involved, then records `moved` and commits.
Status move_existing_files_aside(std::span<const Part> parts,
                                 const std::filesystem::path& destination, Journal& journal,
                                 const JournalPaths& paths);

// Moves each of `listed` (relative to the destination) into the working
// folder under the same relative path, never over anything, and syncs the
// folders involved.
Status move_paths_aside(std::span<const std::filesystem::path> listed,
                        const std::filesystem::path& destination);

// Puts kept files back once the extraction has completed, then removes the
// working folder with the replaced files. Paths already settled are passed over.
Status settle_replaced_files(const Replace& record, const std::filesystem::path& destination);

// Removes the working folder and everything in it; a missing folder is no error.
Status remove_replaced_folder(const std::filesystem::path& destination);

// A keep or both path that settling has already put back: the end steps must
// not write at it again, since the file there is the user's.
bool is_settled_replaced_path(const Replace& record, const std::filesystem::path& destination,
                              const std::filesystem::path& relative);

// The first entry whose first path component is the working folder's name
// (ASCII letter case ignored).
const PlanEntry* find_replaced_folder_entry(std::span<const PlanEntry> entries);

// The name `name` takes as the nth candidate of a free name: "report.txt" and 2
// give "report (2).txt", ".profile" gives ".profile (2)".
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace vantrel
