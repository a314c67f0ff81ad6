// Selection of entries: a run may extract only the entries under some paths.
// The plan is cut down to the selected entries, closed over hard links (a
// selected link brings its target file), and every part that is only partly
// selected keeps a complete copy, because a solid block can only be decoded
// whole: decoders get the complete part, the plan's own part says what is
// written.
#pragma once

#include "core/engine/plan_types.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct ArchivePlan;

struct Selection {
    // The selected paths, no two equal, in the order given and then the added
    // hard-link targets; the journal stores this list as "only".
    std::vector<std::filesystem::path> paths;
    // Part start -> the complete part, for every part only partly selected.
    std::map<uint64_t, Part> full_parts;
};

// A path as the user gave it ("/" and "\" separate, "." dropped), in the
// archive's path form.
Result<std::filesystem::path> normalize_selection_path(std::string_view text);

// Whether `path` is `selected` or lies inside it, compared by whole components.
bool path_selected_by(const std::filesystem::path& path, const std::filesystem::path& selected);

// Chooses the entries of a fresh plan. On failure the plan is unchanged.
Status select_entries(ArchivePlan& plan, const std::vector<std::string>& texts);

// Reduces the plan to already normalized paths (a journal's "only" list).
void apply_selection(ArchivePlan& plan, std::vector<std::filesystem::path> paths);

// Cuts one part down to its selected entries, recording its complete form in
// `full_parts` when only some are selected; false when nothing is left of it.
bool select_in_part(const std::vector<std::filesystem::path>& paths, std::map<uint64_t, Part>& full_parts,
                    Part& part);

// The part a decoder must be given for one of the plan's parts: its complete
// form when the selection cut it down, else the part itself.
const Part& part_to_decode(const ArchivePlan& plan, const Part& part);

// Decodes the plan's parts in ascending archive order (the plan's last part
// first), each in the form part_to_decode gives. Each call goes on where the
// last stopped and returns the error of the next part that fails, or none
// once every part is through.
class PartsReversedWalk {
public:
    using DecodePart = std::function<Status(const Part&)>;
    PartsReversedWalk(const ArchivePlan& plan, DecodePart decode);
    std::optional<EngineError> next_failure();

private:
    const ArchivePlan& plan_;
    DecodePart decode_;
    size_t left_;  // parts [0, left_) are still to visit, from left_ - 1 down
};

PartsReversedWalk visit_parts_reversed(const ArchivePlan& plan, PartsReversedWalk::DecodePart decode);

}  // namespace vantrel
