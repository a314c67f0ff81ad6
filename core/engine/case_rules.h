// Case rules: names that differ only in letter case are never extracted into
// a folder that folds them into one. Names fold to a case-insensitive key; a
// plan records each folder in which two entries fold alike, and such an
// archive is refused before anything is modified unless a probe of that
// folder (or its nearest existing ancestor) shows that it keeps such names
// apart, as most Linux file systems do. No setting relaxes this.
#pragma once

#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// The folded key of a name or path's bytes: NFD, full upper-case mapping,
// simple lower-case mapping, NFD again, for each run of valid UTF-8; bytes that
// are not valid UTF-8 are kept as they are, so names that differ there stay apart.
// Two names differ only in case exactly when their keys are equal byte for byte.
std::string fold_name_case(std::string_view text);

// Equal after the full Unicode lower-case mapping of both texts (final sigma
// included); no normalization.
bool same_path_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b);

// Full Unicode lower-case mapping of a text (invalid sequences replaced).
std::string lower_case_text(std::string_view text);

struct FoldedPath {
    std::string key;  // fold_name_case of the path's text
    std::filesystem::path path;
};

// Walks a list of relative paths: each path itself, then its non-empty
// ancestors innermost first, each with its folded key. Folding happens as the
// walk goes; the list must outlive the walk.
class FoldedAncestorWalk {
public:
    explicit FoldedAncestorWalk(std::span<const std::filesystem::path> paths) : paths_(paths) {}
    std::optional<FoldedPath> next_folded_ancestor();

private:
    std::span<const std::filesystem::path> paths_;
    size_t index_ = 0;
    std::optional<std::filesystem::path> current_;
};

using PathPair = std::pair<std::filesystem::path, std::filesystem::path>;

// The plan's record of names that differ only in case.
struct CaseState {
    // Folders recorded by an earlier run (a journal's case_folders); empty for a new plan.
    std::vector<std::filesystem::path> case_folders;
    // The first recorded pair of which a path holds a character beyond ASCII.
    std::optional<PathPair> beyond_ascii_pair;
    // Each folder in which two entries differ only in case, with the first pair
    // found there. std::filesystem::path orders component by component, bytes
    // compared; the empty path is the destination's root.
    std::map<std::filesystem::path, PathPair> collisions;
    // A rebuilt plan's journal value.
    bool case_beyond_ascii = false;
};

// Records that a and b (which fold alike) part in some folder; the first pair
// seen for each folder is kept.
void record_case_collision(CaseState& state, const std::filesystem::path& a,
                           const std::filesystem::path& b);

// Refuses a journal's recorded case folders where one no longer keeps such
// names apart (the output folder was moved, say).
Status check_case_collisions(const std::filesystem::path& destination,
                             std::span<const std::filesystem::path> folders);

// Refuses a plan that has names differing only in case, or recorded folders,
// in a folder that is not shown to keep them apart.
Status check_case_rules(const CaseState& state, const std::filesystem::path& destination);

// The probe of `folder`, or of its nearest existing ancestor.
bool keeps_case_apart(const std::filesystem::path& folder);

// The path made absolute, or its nearest ancestor whose metadata can be read
// (following links); "." when none can.
std::filesystem::path nearest_existing_path(const std::filesystem::path& path);

}  // namespace vantrel
