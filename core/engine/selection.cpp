/*
 * Matches paths by their keys and cuts a plan down to the entries that match. User texts are
 * normalized, checked against the plan and joined by hard-link targets before the plan is touched;
 * a journal's list goes straight to the cutting step. Cutting stores a full copy of each partly
 * selected part under its start offset, and the decoding functions at the end look parts up there.
 */
#include "core/engine/selection.h"

#include "core/engine/archive_plan.h"
#include "core/engine/case_rules.h"
#include "core/engine/path_keys.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Matches "C:" and also "c:docs", but not "1:".
bool has_drive_prefix(std::string_view component) {
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

// Whether the key, or one of its ancestors, is in the set.
bool key_selected(std::string_view key, const PathKeySet& selected) {
    // The key itself is tested first, then parent_key shortens it by one component per round until
    // none is left.
    do {
        if (selected.contains(key)) return true;
    } while (parent_key(key));
    return false;
}

PathKeySet key_set(const std::vector<fs::path>& paths) {
    PathKeySet keys;
    for (const fs::path& path : paths) keys.insert(path_key(path));
    return keys;
}

// Returns whether the part stays in the plan. Of three entries with one selected, the full part is
// stored and two entries are erased; with all three selected nothing is copied, and with none the
// part is left as it was for the caller to drop.
bool cut_part(const PathKeySet& selected, std::map<uint64_t, Part>& full_parts, Part& part) {
    if (part.entries.empty()) return false;
    size_t chosen = static_cast<size_t>(std::count_if(part.entries.begin(), part.entries.end(), [&](const PlanEntry& e) {
        return key_selected(path_key(e.path), selected);
    }));
    if (chosen == 0) return false;
    if (chosen == part.entries.size()) return true;
    // The copy must be taken before the erase below, or the decoder would get a part with entries
    // missing.
    full_parts.insert_or_assign(part.start, part);
    part.entries.erase_if([&](const PlanEntry& e) { return !key_selected(path_key(e.path), selected); });
    return true;
}

// The first collected path that selects no entry of the plan.
const fs::path* first_unmatched(const ArchivePlan& plan, const std::vector<fs::path>& paths) {
    PathKeyMap<bool> matched;
    for (const fs::path& path : paths) matched.emplace(path_key(path), false);
    for (const Part& part : plan.parts)
        for (const PlanEntry& entry : part.entries) {
            std::string key = path_key(entry.path);
            std::string_view at = key;
            // Goes on to the top even after a match: if both "docs" and "docs/readme.txt" were
            // given, the one file has to mark both.
            do {
                if (auto found = matched.find(at); found != matched.end()) found->second = true;
            } while (parent_key(at));
        }
    for (const fs::path& path : paths)
        if (!matched.find(path_key(path))->second) return &path;
    return nullptr;
}

// Adds the target of every selected hard link that is not selected itself.
// One pass is enough: a link's target is always a file entry.
void add_link_targets(const ArchivePlan& plan, std::vector<fs::path>& paths) {
    // Grows in the last loop as targets are added, so two links to the same file bring it in once.
    PathKeySet selected = key_set(paths);
    std::vector<fs::path> targets;
    for (const Part& part : plan.parts)
        for (const PlanEntry& entry : part.entries) {
            const PlanPath* target = entry.kind.hard_link_target();
            if (target && key_selected(path_key(entry.path), selected) && !key_selected(path_key(*target), selected))
                targets.push_back(*target);
        }
    for (fs::path& target : targets)
        if (selected.insert(path_key(target)).second) paths.push_back(std::move(target));
}

}  // namespace

// Rejects a leading separator, any ".." component and a drive prefix in the first component.
// "./docs//a.txt" becomes docs/a.txt, since empty and "." components are skipped.
Result<fs::path> normalize_selection_path(std::string_view text) {
    auto not_inside = [&] {
        return format_error(
            "'{}' is not a path inside the archive. Give it as the archive lists it, such as docs/readme.txt. "
            "Nothing was modified",
            text);
    };
    if (!text.empty() && is_separator(text.front())) return not_inside();

    fs::path result;
    bool first = true;
    // For "a/b" the components start at 0 and 2, and the next start, 4, is past the size of 3.
    // Empty text gets one round with an empty component and fails the check after the loop.
    for (size_t from = 0; from <= text.size();) {
        size_t cut = from;
        while (cut < text.size() && !is_separator(text[cut])) ++cut;
        std::string_view component = text.substr(from, cut - from);
        if (component == ".." || (first && has_drive_prefix(component))) return not_inside();
        if (!component.empty() && component != ".") result /= std::string(component);
        first = false;
        from = cut + 1;
    }
    if (result.empty())
        return format_error(
            "'{}' names no entry. Give a path as the archive lists it, such as docs/readme.txt. Nothing was modified",
            text);
    return result;
}

// Components in a key are divided by a zero byte, so after the prefix the key must end or have
// that byte: "docs" selects docs/readme.txt but not docs2.
bool path_selected_by(const fs::path& path, const fs::path& selected) {
    std::string key = path_key(path);
    const std::string prefix = path_key(selected);
    return key.starts_with(prefix) && (key.size() == prefix.size() || key[prefix.size()] == '\0');
}

Status select_entries(ArchivePlan& plan, const std::vector<std::string>& texts) {
    if (plan.selection) return error_msg_static("the entries to extract were already chosen");
    if (texts.empty()) return error_msg_static("no entries were selected. Nothing was modified");

    std::vector<fs::path> paths;
    PathKeySet seen;
    for (const std::string& text : texts) {
        fs::path path = VT_TRY(normalize_selection_path(text));
        // Repeats are dropped by key, and the first spelling given is kept.
        if (seen.insert(path_key(path)).second) paths.push_back(std::move(path));
    }
    // Comes before the link targets are added, so the error can only name a path the user gave.
    if (const fs::path* missing = first_unmatched(plan, paths))
        return format_error(
            "'{}' is not in the archive. Run `vantrel list` on it to see its paths, and give one as listed. Nothing "
            "was modified",
            path_text(*missing));
    add_link_targets(plan, paths);
    apply_selection(plan, std::move(paths));
    return ok_status();
}

void apply_selection(ArchivePlan& plan, std::vector<fs::path> paths) {
    // Built before the paths are moved into the selection at the end.
    const PathKeySet selected = key_set(paths);
    // Parts an earlier selection cut down are cut again from their complete
    // form, so the decoders still get the whole part.
    if (plan.selection)
        for (Part& part : plan.parts)
            if (auto full = plan.selection->full_parts.find(part.start); full != plan.selection->full_parts.end())
                part = std::move(full->second);
    std::map<uint64_t, Part> full_parts;
    std::erase_if(plan.parts, [&](Part& part) { return !cut_part(selected, full_parts, part); });
    // Replaces the earlier selection, whose complete parts were moved back into the plan above.
    plan.selection = Selection{std::move(paths), std::move(full_parts)};
}

bool select_in_part(const std::vector<fs::path>& paths, std::map<uint64_t, Part>& full_parts, Part& part) {
    return cut_part(key_set(paths), full_parts, part);
}

// The result refers into the plan's selection or to the argument itself, so it lasts only as long
// as those.
const Part& part_to_decode(const ArchivePlan& plan, const Part& part) {
    if (plan.selection)
        if (auto found = plan.selection->full_parts.find(part.start); found != plan.selection->full_parts.end())
            return found->second;
    return part;
}

// Keeps a reference to the plan, which must outlive the walk and keep its parts unchanged in
// number.
PartsReversedWalk::PartsReversedWalk(const ArchivePlan& plan, DecodePart decode)
    : plan_(plan), decode_(std::move(decode)), left_(plan.parts.size()) {}

std::optional<EngineError> PartsReversedWalk::next_failure() {
    while (left_ > 0) {
        // The count drops before decoding, so a part that fails is not tried again by the next
        // call. With three parts the indexes run 2, 1, 0.
        const Part& part = plan_.parts[--left_];
        Status decoded = decode_(part_to_decode(plan_, part));
        if (!decoded) return std::move(decoded).error();
    }
    return std::nullopt;
}

PartsReversedWalk visit_parts_reversed(const ArchivePlan& plan, PartsReversedWalk::DecodePart decode) {
    return PartsReversedWalk(plan, std::move(decode));
}

}  // namespace vantrel
