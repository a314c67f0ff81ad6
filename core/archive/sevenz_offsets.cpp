/*
 * Converts a parsed 7z header into the engine's terms in two independent steps, one for block
 * positions and one for entries. sevenz_pack_offsets adds up header values with an overflow check
 * on each sum, so a damaged header ends as an error and not as a wrapped offset.
 * sevenz_entry_to_plan derives path, mode, kind, size and time from a single entry. Neither keeps
 * state between calls.
 */
#include "core/archive/sevenz_offsets.h"

#include "core/archive/entry_paths.h"

namespace vantrel {
namespace {

constexpr uint64_t start_header_size = 32;
constexpr uint32_t unix_extension_bit = 0x8000;
constexpr uint32_t file_type_mask = 0xF000;
constexpr uint32_t symlink_type = 0xA000;
constexpr uint64_t first_unrepresentable_time = uint64_t{1} << 63;

EngineError inconsistent_header() { return error_msg("this 7z archive's header is inconsistent"); }

bool add_overflows(uint64_t a, uint64_t b, uint64_t& sum) { return __builtin_add_overflow(a, b, &sum); }

}  // namespace

Result<SevenZipPackOffsets> sevenz_pack_offsets(const SevenZipPackLayout& layout) {
    uint64_t data_start = 0;
    if (add_overflows(start_header_size, layout.pack_pos, data_start)) return inconsistent_header();

    SevenZipPackOffsets offsets;
    // The end starts at the first packed byte and grows by each size: pack_pos 100 with sizes 50
    // and 30 gives 132, 182, then 212.
    offsets.end = data_start;
    for (uint64_t size : layout.pack_sizes)
        if (add_overflows(offsets.end, size, offsets.end)) return inconsistent_header();

    offsets.folder_starts.reserve(layout.folder_first_pack_stream.size());
    for (uint64_t stream : layout.folder_first_pack_stream) {
        // The index comes straight from the header, so it is checked before it subscripts the
        // offsets.
        if (stream >= layout.pack_stream_offsets.size()) return inconsistent_header();
        uint64_t start = 0;
        // A start past the end of the packed data would make the plan cut the
        // archive at an offset that holds no block.
        if (add_overflows(data_start, layout.pack_stream_offsets[stream], start) ||
            start > offsets.end)
            return inconsistent_header();
        offsets.folder_starts.push_back(start);
    }
    if (offsets.folder_starts.size() != layout.folder_count) return inconsistent_header();
    return offsets;
}

Result<PlanEntry> sevenz_entry_to_plan(const SevenZipEntry& entry) {
    std::optional<std::filesystem::path> path = sanitize_entry_path(entry.name);
    if (!path) return outside_destination_error(entry.name);

    PlanEntry planned;
    planned.path = std::move(*path);
    // Attributes 0xA1FF8000 have the extension bit set and give mode 0xA1FF, whose type bits
    // 0xA000 make the entry a symbolic link below. Without the bit the mode stays unset.
    if (entry.attributes && (*entry.attributes & unix_extension_bit)) planned.mode = *entry.attributes >> 16;
    if (entry.is_dir)
        planned.kind = EntryKind::Folder{};
    else if (planned.mode && (*planned.mode & file_type_mask) == symlink_type)
        planned.kind = EntryKind::Symlink{};
    else
        planned.kind = EntryKind::File{};
    planned.size = entry.size;
    if (entry.mtime && *entry.mtime < first_unrepresentable_time) planned.mtime = FileTime::from_ticks(*entry.mtime);
    return planned;
}

}  // namespace vantrel
