#include "core/engine/archive_plan.h"

#include "core/archive/classifier.h"
#include "core/archive/entry_paths.h"
#include "core/engine/path_keys.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

EngineError past_the_end() {
    return damaged(error_msg_static(
        "this archive records data past the end of the file, so it is damaged or incomplete. Nothing was modified"));
}

// Every part starts inside the set, and the index region does not begin past its end.
Status check_offsets(const OpenedArchive& opened, uint64_t total) {
    if (opened.tail_start > total) return past_the_end();
    for (const Part& part : opened.parts)
        if (part.start >= total) return past_the_end();
    return ok_status();
}

Status check_total_size(const std::vector<Part>& parts) {
    uint64_t sum = 0;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries)
            if (__builtin_add_overflow(sum, entry.size, &sum) || sum > max_total_entry_bytes)
                return damaged(error_msg_static(
                    "the file sizes recorded in this archive add up to more than any disk can hold, so the archive "
                    "is damaged. Nothing was modified"));
    return ok_status();
}

// Each component must be a name this system can create, and no two entries
// other than folders may share a path.
Status check_entry_names(const std::vector<Part>& parts) {
    PathKeySet seen;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            for (const fs::path& component : entry.path)
                // The length limit is one of bytes on disk, so the raw bytes are judged.
                if (auto reason = check_windows_name(component.native()))
                    return format_error("'{}' cannot be created at this location: {}. The archive was not modified",
                                        shown_path(entry.path), *reason);
            if (!entry.kind.is_folder() && !seen.insert(path_key(entry.path)).second)
                return format_error("'{}' appears more than once in the archive; extraction refused",
                                    shown_path(entry.path));
        }
    return ok_status();
}

Status check_working_names(const std::vector<Part>& parts) {
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries)
            for (const fs::path& component : entry.path)
                if (lower_case_text(path_text(component)).ends_with(working_name_ending))
                    return format_error(
                        "'{}' uses a name ending in {}, which Vantrel gives a file while it writes it, so extraction "
                        "is refused. Extract this archive with another program. Nothing was modified",
                        shown_path(entry.path), working_name_ending);
    return ok_status();
}

// Folder key -> the first entry (in plan order) lying inside it, or null when
// the archive lists the folder itself.
using FolderMap = PathKeyMap<const PlanEntry*>;

FolderMap build_folder_map(const std::vector<Part>& parts) {
    FolderMap folders;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            std::string key = path_key(entry.path);
            if (entry.kind.is_folder()) folders[key] = nullptr;
            std::string_view ancestor = key;
            // Once an ancestor is present, all of its own ancestors are too.
            while (parent_key(ancestor) && folders.try_emplace(std::string(ancestor), &entry).second) {
            }
        }
    return folders;
}

Status check_folders_and_links(const std::vector<Part>& parts, const FolderMap& folders) {
    PathKeySet files;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries)
            if (entry.kind.is_file()) files.insert(path_key(entry.path));

    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            if (entry.kind.is_folder()) continue;
            if (auto found = folders.find(path_key(entry.path)); found != folders.end()) {
                if (found->second)
                    return format_error("'{}' is {}, but '{}' requires a folder at that location; extraction refused",
                                        shown_path(entry.path), entry_kind_text(entry.kind),
                                        shown_path(found->second->path));
                return format_error("'{}' is both {} and a folder in the archive; extraction refused",
                                    shown_path(entry.path), entry_kind_text(entry.kind));
            }
            const fs::path* target = entry.kind.hard_link_target();
            if (target && !files.contains(path_key(*target)))
                return format_error("hard link '{}' points to '{}', which is not a file in the archive; extraction refused",
                                    shown_path(entry.path), shown_path(*target));
        }
    return ok_status();
}

fs::path path_of_key(std::string_view key) {
    fs::path path;
    for (size_t from = 0;;) {
        size_t cut = key.find('\0', from);
        path /= std::string(key.substr(from, cut - from));
        if (cut == std::string_view::npos) return path;
        from = cut + 1;
    }
}

struct CaseRecord {
    std::string folded;
    fs::path path;
    bool not_folder = false;
};

// Hands every pair of paths that differ only in case to the case rules.
// Folders alone never pair: folders whose names differ only in case merge.
void record_case_pairs(const std::vector<Part>& parts, const FolderMap& folders, CaseState& state) {
    std::vector<CaseRecord> records;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries)
            if (!entry.kind.is_folder()) records.push_back({fold_name_case(entry.path.native()), entry.path, true});
    for (const auto& [key, requiring] : folders) {
        fs::path path = path_of_key(key);
        records.push_back({fold_name_case(path.native()), std::move(path), false});
    }
    // Only names folding alike pair; most names are alone, so they are found
    // by hash and just the rest is sorted.
    std::unordered_map<std::string_view, size_t, PathKeyHash, PathKeyEqual> folded_count;
    for (const CaseRecord& record : records) ++folded_count[record.folded];
    std::vector<const CaseRecord*> alike;
    for (const CaseRecord& record : records)
        if (folded_count[record.folded] > 1) alike.push_back(&record);
    std::stable_sort(alike.begin(), alike.end(), [](const CaseRecord* a, const CaseRecord* b) {
        if (a->folded != b->folded) return a->folded < b->folded;
        return a->path < b->path;
    });

    for (size_t begin = 0; begin < alike.size();) {
        size_t end = begin + 1;
        while (end < alike.size() && alike[end]->folded == alike[begin]->folded) ++end;
        constexpr size_t none = static_cast<size_t>(-1);
        size_t flagged = none;
        for (size_t i = begin; i < end; ++i) {
            if (flagged != none) record_case_collision(state, alike[flagged]->path, alike[i]->path);
            if (alike[i]->not_folder) flagged = i;
        }
        flagged = none;
        for (size_t i = end; i-- > begin;) {
            if (!alike[i]->not_folder && flagged != none)
                record_case_collision(state, alike[i]->path, alike[flagged]->path);
            if (alike[i]->not_folder) flagged = i;
        }
        begin = end;
    }
}

}  // namespace

uint64_t volume_set_length(const ArchivePlan& plan) { return recorded_length(plan.volumes->list()); }

const SparseProbe& sparse_probe_of(ArchivePlan& plan) {
    if (!plan.sparse_probe) plan.sparse_probe = probe_sparse_release(*plan.volumes);
    return *plan.sparse_probe;
}

Result<ArchivePlan> check_archive_layout(std::shared_ptr<VolumeSet> volumes, OpenedArchive opened, uint64_t length) {
    const uint64_t total = recorded_length(volumes->list());
    VT_TRY(check_offsets(opened, total));

    std::vector<Part> parts;
    std::vector<Part> extracted;
    for (Part& part : opened.parts) (part.start >= length ? extracted : parts).push_back(std::move(part));
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.start > b.start; });
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i - 1].start == parts[i].start)
            return error_msg_static(
                "two parts of this archive start at the same offset, so extracting it in place could destroy data "
                "before it is extracted; extraction refused");
    VT_TRY(check_total_size(parts));
    VT_TRY(check_entry_names(parts));

    ArchivePlan plan;
    plan.parts = std::move(parts);
    plan.extracted = std::move(extracted);
    plan.volumes = std::move(volumes);
    plan.format = opened.format;
    plan.reader = std::move(opened.reader);
    plan.tail_start = opened.tail_start;
    plan.names_beyond_flag_rule = opened.names_beyond_flag_rule;
    plan.length = length;
    return plan;
}

Result<ArchivePlan> open_and_plan_archive(const fs::path& archive, bool for_writing,
                                          const std::optional<std::string>& password,
                                          std::shared_ptr<ReadProgress> progress) {
    auto volumes = std::make_shared<VolumeSet>(VT_TRY(discover_volumes(archive, for_writing)));
    const uint64_t total = recorded_length(volumes->list());
    volumes->use_progress(progress ? std::move(progress) : std::make_shared<ReadProgress>(), total);

    OpenedArchive opened = VT_TRY(open_archive_plan(volumes, OpenHints{}, password));
    const uint64_t tail = total > opened.tail_start ? total - opened.tail_start : 0;
    if (tail > max_tail_bytes)
        return format_error(
            "this archive holds more than {} after its last entry, which Vantrel would have to keep in memory for the "
            "whole extraction. The archive was not modified",
            fmt::format("{:.1f} GB", static_cast<double>(max_tail_bytes) / 1e9));
    return check_archive_layout(std::move(volumes), std::move(opened), total);
}

Status check_plan_entries(ArchivePlan& plan) {
    VT_TRY(check_working_names(plan.parts));
    FolderMap folders = build_folder_map(plan.parts);
    VT_TRY(check_folders_and_links(plan.parts, folders));
    record_case_pairs(plan.parts, folders, plan.case_state);
    return ok_status();
}

Result<ArchivePlan> plan_entries(const fs::path& archive, bool for_writing, const std::optional<std::string>& password,
                                 std::shared_ptr<ReadProgress> progress) {
    ArchivePlan plan = VT_TRY(open_and_plan_archive(archive, for_writing, password, std::move(progress)));
    VT_TRY(check_plan_entries(plan));
    return plan;
}

}  // namespace vantrel
