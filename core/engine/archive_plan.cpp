#include "core/engine/archive_plan.h"

#include "core/archive/classifier.h"
#include "core/archive/entry_paths.h"
#include "core/engine/key_table.h"
#include "core/engine/path_keys.h"
#include "core/shown_text.h"
#include "core/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>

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

// How many entries the parts hold, and the bytes of their paths' text: what the
// tables of every entry's key are sized by, so that they never grow past it.
struct EntryTotals {
    size_t count = 0;
    size_t text_bytes = 0;
};

EntryTotals entry_totals(const std::vector<Part>& parts) {
    EntryTotals totals;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            ++totals.count;
            totals.text_bytes += entry.path.text().size();
        }
    return totals;
}

// Each component must be a name this system can create, and no two entries
// other than folders may share a path.
Status check_entry_names(const std::vector<Part>& parts) {
    KeyTable seen;
    const EntryTotals totals = entry_totals(parts);
    seen.reserve(totals.count, totals.text_bytes);
    std::string key;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            std::optional<std::string_view> reason;
            // The length limit is one of bytes on disk, so the raw bytes are judged.
            if (entry.path.any_component([&](std::string_view component) {
                    reason = check_windows_name(component);
                    return reason.has_value();
                }))
                return format_error("'{}' cannot be created at this location: {}. The archive was not modified",
                                    shown_path(entry.path), *reason);
            if (entry.kind.is_folder()) continue;
            path_key_into(entry.path, key);
            if (!seen.try_emplace(key, 0).second)
                return format_error("'{}' appears more than once in the archive; extraction refused",
                                    shown_path(entry.path));
        }
    return ok_status();
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ends_in_working_name(std::string_view name) {
    if (!is_ascii(name)) return lower_case_text(path_text(fs::path(name))).ends_with(working_name_ending);
    if (name.size() < working_name_ending.size()) return false;
    const size_t from = name.size() - working_name_ending.size();
    for (size_t i = 0; i < working_name_ending.size(); ++i)
        if (ascii_lower(name[from + i]) != working_name_ending[i]) return false;
    return true;
}

Status check_working_names(const std::vector<Part>& parts) {
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries)
            if (entry.path.any_component(ends_in_working_name))
                return format_error(
                    "'{}' uses a name ending in {}, which Vantrel gives a file while it writes it, so extraction "
                    "is refused. Extract this archive with another program. Nothing was modified",
                    shown_path(entry.path), working_name_ending);
    return ok_status();
}

// The plan's entries in plan order with their path keys, made once for the
// checks between entries.
struct KeyedEntries {
    std::vector<const PlanEntry*> entries;
    std::string keys;
    std::vector<size_t> ends;  // where each entry's key ends in `keys`

    std::string_view key(size_t i) const {
        const size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(keys).substr(from, ends[i] - from);
    }
};

KeyedEntries keyed_entries(const std::vector<Part>& parts) {
    KeyedEntries keyed;
    const EntryTotals totals = entry_totals(parts);
    keyed.entries.reserve(totals.count);
    keyed.ends.reserve(totals.count);
    keyed.keys.reserve(totals.text_bytes);
    std::string key;
    for (const Part& part : parts)
        for (const PlanEntry& entry : part.entries) {
            path_key_into(entry.path, key);
            keyed.entries.push_back(&entry);
            keyed.keys += key;
            keyed.ends.push_back(keyed.keys.size());
        }
    return keyed;
}

// Folder key -> 1 + the first entry (in plan order) lying inside it, or 0
// when the archive lists the folder itself.
KeyTable build_folder_map(const KeyedEntries& keyed) {
    KeyTable folders;
    for (size_t i = 0; i < keyed.entries.size(); ++i) {
        const std::string_view key = keyed.key(i);
        if (keyed.entries[i]->kind.is_folder()) folders.value(folders.try_emplace(key, 0).first) = 0;
        std::string_view ancestor = key;
        // Once an ancestor is present, all of its own ancestors are too.
        while (parent_key(ancestor) && folders.try_emplace(ancestor, static_cast<uint32_t>(i + 1)).second) {
        }
    }
    return folders;
}

Status check_folders_and_links(const KeyedEntries& keyed, const KeyTable& folders) {
    // The table of files is only for hard links' targets, so it is made at the
    // first link: most archives have none and do not hold it beside the plan.
    std::optional<KeyTable> files;
    const auto file_table = [&] {
        KeyTable table;
        table.reserve(keyed.entries.size(), keyed.keys.size());
        for (size_t i = 0; i < keyed.entries.size(); ++i)
            if (keyed.entries[i]->kind.is_file()) table.try_emplace(keyed.key(i), 0);
        return table;
    };

    std::string target_key;
    for (size_t i = 0; i < keyed.entries.size(); ++i) {
        const PlanEntry& entry = *keyed.entries[i];
        if (entry.kind.is_folder()) continue;
        if (const uint32_t* requiring = folders.find(keyed.key(i))) {
            if (*requiring)
                return format_error("'{}' is {}, but '{}' requires a folder at that location; extraction refused",
                                    shown_path(entry.path), entry_kind_text(entry.kind),
                                    shown_path(keyed.entries[*requiring - 1]->path));
            return format_error("'{}' is both {} and a folder in the archive; extraction refused",
                                shown_path(entry.path), entry_kind_text(entry.kind));
        }
        const PlanPath* target = entry.kind.hard_link_target();
        if (!target) continue;
        if (!files) files = file_table();
        path_key_into(*target, target_key);
        if (!files->find(target_key))
            return format_error("hard link '{}' points to '{}', which is not a file in the archive; extraction refused",
                                shown_path(entry.path), shown_path(*target));
    }
    return ok_status();
}

struct CaseRecord {
    std::string folded;
    fs::path path;
    bool not_folder = false;
};

// Hands every pair of paths that differ only in case to the case rules.
// Folders alone never pair: folders whose names differ only in case merge.
void record_case_pairs(const KeyedEntries& keyed, const KeyTable& folders, CaseState& state) {
    // Only names folding alike pair, and most names are alone: the folded texts
    // are counted by their hashes alone, so that no copy of every name is held,
    // and just the names whose hash repeats are folded again and sorted.
    std::string text;
    std::string lowered;
    auto fold = [&](std::string_view path_text) {
        if (is_ascii(path_text)) {
            lowered.assign(path_text);
            for (char& c : lowered) c = ascii_lower(c);
        } else {
            lowered = fold_name_case(path_text);
        }
        return std::string_view(lowered);
    };
    auto folder_text = [&](size_t item) {
        text.assign(folders.key(item));
        std::replace(text.begin(), text.end(), '\0', '/');
        return std::string_view(text);
    };
    // Each record's hash: the entries other than folders in plan order, then the folders.
    std::vector<size_t> hashes;
    hashes.reserve(keyed.entries.size() + folders.size());
    for (const PlanEntry* entry : keyed.entries)
        if (!entry->kind.is_folder()) hashes.push_back(PathKeyHash{}(fold(entry->path.text())));
    for (size_t item = 0; item < folders.size(); ++item) hashes.push_back(PathKeyHash{}(fold(folder_text(item))));

    std::vector<size_t> repeated;  // the hashes found more than once, sorted
    {
        std::vector<size_t> sorted = hashes;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i] == sorted[i - 1] && (repeated.empty() || repeated.back() != sorted[i]))
                repeated.push_back(sorted[i]);
    }
    const auto repeats = [&](size_t record) {
        return std::binary_search(repeated.begin(), repeated.end(), hashes[record]);
    };

    // A hash shared by different folded texts only adds a record that pairs with none.
    std::vector<CaseRecord> alike;
    size_t record = 0;
    for (const PlanEntry* entry : keyed.entries) {
        if (entry->kind.is_folder()) continue;
        if (repeats(record++)) alike.push_back({std::string(fold(entry->path.text())), entry->path.fs(), true});
    }
    for (size_t item = 0; item < folders.size(); ++item, ++record)
        if (repeats(record)) alike.push_back({std::string(fold(folder_text(item))), fs::path(folder_text(item)), false});
    std::stable_sort(alike.begin(), alike.end(), [](const CaseRecord& a, const CaseRecord& b) {
        if (a.folded != b.folded) return a.folded < b.folded;
        return a.path < b.path;
    });

    for (size_t begin = 0; begin < alike.size();) {
        size_t end = begin + 1;
        while (end < alike.size() && alike[end].folded == alike[begin].folded) ++end;
        constexpr size_t none = static_cast<size_t>(-1);
        size_t flagged = none;
        for (size_t i = begin; i < end; ++i) {
            if (flagged != none) record_case_collision(state, alike[flagged].path, alike[i].path);
            if (alike[i].not_folder) flagged = i;
        }
        flagged = none;
        for (size_t i = end; i-- > begin;) {
            if (!alike[i].not_folder && flagged != none)
                record_case_collision(state, alike[i].path, alike[flagged].path);
            if (alike[i].not_folder) flagged = i;
        }
        begin = end;
    }
}

// One more pass over every entry is done, for the reading progress; a stop
// asked meanwhile ends the planning here.
Status pass_checked(const VolumeSet& volumes) {
    if (!volumes.progress) return ok_status();
    volumes.progress->checked.fetch_add(1);
    return check_planning_stop(*volumes.progress);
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

    // The parts stay in the reader's table, which a copy of would double at its peak.
    std::vector<Part> parts = std::move(opened.parts);
    std::vector<Part> extracted;
    size_t kept = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].start >= length) {
            extracted.push_back(std::move(parts[i]));
            continue;
        }
        if (kept != i) parts[kept] = std::move(parts[i]);
        ++kept;
    }
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(kept), parts.end());
    // Readers mostly list parts from the archive's start, and reversing them sorts without the
    // buffer of half the table a stable sort takes. Parts that share a start are refused below in
    // either order.
    const auto later = [](const Part& a, const Part& b) { return a.start > b.start; };
    if (std::is_sorted(parts.rbegin(), parts.rend(), later))
        std::reverse(parts.begin(), parts.end());
    else if (!std::is_sorted(parts.begin(), parts.end(), later))
        std::stable_sort(parts.begin(), parts.end(), later);
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i - 1].start == parts[i].start)
            return error_msg_static(
                "two parts of this archive start at the same offset, so extracting it in place could destroy data "
                "before it is extracted; extraction refused");
    VT_TRY(check_total_size(parts));
    VT_TRY(check_entry_names(parts));
    VT_TRY(pass_checked(*volumes));

    ArchivePlan plan;
    plan.parts = std::move(parts);
    plan.extracted = std::move(extracted);
    plan.volumes = std::move(volumes);
    plan.format = opened.format;
    plan.reader = std::move(opened.reader);
    plan.tail_start = opened.tail_start;
    plan.names_beyond_flag_rule = opened.names_beyond_flag_rule;
    plan.names_beyond_unix_rule = opened.names_beyond_unix_rule;
    plan.length = length;
    return plan;
}

Result<ArchivePlan> open_and_plan_archive(const fs::path& archive, ArchiveUse use,
                                          const std::optional<std::string>& password,
                                          std::shared_ptr<ReadProgress> progress) {
    auto volumes = std::make_shared<VolumeSet>(VT_TRY(discover_volumes(archive, use)));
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
    VT_TRY(pass_checked(*plan.volumes));
    const KeyedEntries keyed = keyed_entries(plan.parts);
    VT_TRY(pass_checked(*plan.volumes));
    const KeyTable folders = build_folder_map(keyed);
    VT_TRY(pass_checked(*plan.volumes));
    VT_TRY(check_folders_and_links(keyed, folders));
    VT_TRY(pass_checked(*plan.volumes));
    record_case_pairs(keyed, folders, plan.case_state);
    VT_TRY(pass_checked(*plan.volumes));
    return ok_status();
}

Result<ArchivePlan> plan_entries(const fs::path& archive, ArchiveUse use, const std::optional<std::string>& password,
                                 std::shared_ptr<ReadProgress> progress) {
    // The layout's pass over the entries and check_plan_entries' five.
    if (progress) progress->check_passes.store(6);
    ArchivePlan plan = VT_TRY(open_and_plan_archive(archive, use, password, std::move(progress)));
    VT_TRY(check_plan_entries(plan));
    return plan;
}

}  // namespace vantrel
