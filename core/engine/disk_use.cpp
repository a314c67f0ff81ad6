#include "core/engine/disk_use.h"

#include "core/engine/archive_plan.h"
#include "platform/allocation_probe.h"
#include "platform/fs.h"
#include "platform/xfs_geometry.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vantrel {
namespace {

constexpr uint64_t max_u64 = std::numeric_limits<uint64_t>::max();
constexpr uint64_t tmpfs_magic = 0x01021994;
constexpr uint64_t ramfs_magic = 0x858458f6;
constexpr uint64_t xfs_magic = 0x58465342;
constexpr uint64_t ext_magic = 0xEF53;
// XFS makes inodes in chunks of 64, of 512 bytes unless its geometry says otherwise.
constexpr uint64_t xfs_default_inode_bytes = 512;
constexpr uint64_t xfs_inodes_per_chunk = 64;
// An inode maps this many blocks itself; ext2 and ext3 map the rest through
// indirect blocks of 4-byte block numbers.
constexpr uint64_t direct_blocks = 12;
constexpr uint64_t block_number_bytes = 4;
// The allocator's per-processor preallocations (512 blocks each) are given
// back only when a write runs short, and with several writers at once one can
// be refused before they are: room for two writers' worth is kept.
constexpr uint64_t indirect_mapped_reserve_blocks = 1024;
constexpr uint64_t indirect_mapped_reserve_least = 1024 * 1024;
// Blocks XFS holds for a delayed allocation's block map (about five are seen),
// and for the worst case of a create or rename.
constexpr uint64_t xfs_unflushed_blocks = 8;
constexpr uint64_t xfs_change_blocks = 64;
constexpr uint64_t xfs_create_chunks = 4;

uint64_t saturating_add(uint64_t a, uint64_t b) {
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? max_u64 : sum;
}

// A folder's entry for one name, twice over: hashed folders split their
// blocks half full. The working name is the longer one the entry has.
uint64_t name_room(std::string_view name) {
    const uint64_t length = name.size() + working_name_ending.size();
    return 2 * (16 + ((length + 7) & ~uint64_t{7}));
}

std::string_view last_component(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parent_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// What an entry takes beyond its data.
struct EntryCost {
    uint64_t bytes = 0;
    uint64_t inodes = 0;
};

// Folders met so far in the run, the destination ("") among them.
class FolderCount {
public:
    explicit FolderCount(const DiskUnits& units) : units_(units) {}

    // What an entry at `path` adds beyond its data: its name and inode, and
    // every folder above it that the run has not met yet. The destination
    // takes no inode here: the run makes it before it writes any part.
    EntryCost entry(std::string_view path, const EntryKind& kind) {
        EntryCost cost;
        // A folder met before, as another entry's parent, was counted with its own parents then.
        if (kind.is_folder() && !seen_.insert(std::string(path)).second) return cost;
        if (kind.is_folder()) add_folder(cost);
        add_name(cost, last_component(path), !kind.is_hard_link());
        for (std::string_view folder = parent_of(path);; folder = parent_of(folder)) {
            if (!seen_.insert(std::string(folder)).second) break;
            add_folder(cost);
            if (folder.empty()) break;
            add_name(cost, last_component(folder), true);
        }
        return cost;
    }

private:
    void add_name(EntryCost& cost, std::string_view name, bool new_inode) const {
        if (new_inode) {
            cost.inodes += 1;
            cost.bytes = saturating_add(cost.bytes, units_.inode_bytes);
        }
        if (units_.folders_take_blocks) cost.bytes = saturating_add(cost.bytes, name_room(name));
    }

    // A folder's first block, and one more for its index and the last block
    // its names only partly fill.
    void add_folder(EntryCost& cost) const {
        if (units_.folders_take_blocks) cost.bytes = saturating_add(cost.bytes, 2 * units_.block);
    }

    const DiskUnits& units_;
    std::unordered_set<std::string> seen_;
};

// Measures where statvfs cannot tell: a small file taking a whole cluster or
// huge page, and a file of 13 blocks taking an indirect block.
void measure_units(const std::filesystem::path& folder, bool ext_family, uint64_t block, DiskUnits& units) {
    uint64_t small_file = block;
    if (auto small = platform::measured_allocation(folder, 1); small && *small > small_file) small_file = *small;
    if (auto page = platform::tmpfs_huge_page(folder); page && *page > small_file) small_file = *page;
    units.block = std::max(units.block, small_file);
    if (!ext_family || small_file != block) return;
    const uint64_t mapped_size = (direct_blocks + 1) * block;
    if (auto mapped = platform::measured_allocation(folder, mapped_size); mapped && *mapped > mapped_size) {
        units.mapping_block = block;
        units.pointers_per_block = block / block_number_bytes;
        // Several files written at once there were refused with up to 180 KB
        // still free, more on a busy machine.
        units.change_reserve = std::max(indirect_mapped_reserve_blocks * block, indirect_mapped_reserve_least);
    }
}

}  // namespace

DiskUnits disk_units_at(const std::filesystem::path& path) {
    DiskUnits units;
    uint64_t block = units.block;
    if (auto size = platform::block_size(path); size && *size > 0) block = *size;
    units.block = std::max(units.block, block);
    auto type = platform::file_system_type(path);
    // Only these hide a larger unit than their block (bigalloc, huge pages) or indirect blocks.
    const bool ext_family = type && *type == ext_magic;
    if (ext_family || (type && *type == tmpfs_magic))
        measure_units(platform::nearest_existing(path), ext_family, block, units);
    if (type) {
        if (*type == tmpfs_magic || *type == ramfs_magic) units.folders_take_blocks = false;
        if (*type == xfs_magic) {
            auto inode = platform::xfs_inode_size(path);
            units.inode_bytes = inode && *inode > 0 ? *inode : xfs_default_inode_bytes;
            units.inode_chunk = xfs_inodes_per_chunk * units.inode_bytes;
            units.unflushed_file_bytes = xfs_unflushed_blocks * units.block;
            // A create reserves the allocation of an inode chunk in one allocation
            // group, whatever it then takes; near the end the groups' free space
            // is split, and creates were refused with a chunk and more still free.
            units.change_reserve = xfs_change_blocks * units.block + xfs_create_chunks * units.inode_chunk;
        }
    }
    return units;
}

uint64_t round_up_to(uint64_t size, uint64_t unit) {
    const uint64_t over = size % unit;
    if (over == 0) return size;
    return size > max_u64 - (unit - over) ? max_u64 : size + (unit - over);
}

uint64_t indirect_blocks(uint64_t blocks, uint64_t pointers_per_block) {
    const uint64_t p = pointers_per_block;
    if (p == 0 || blocks <= direct_blocks) return 0;
    uint64_t left = blocks - direct_blocks;
    if (left <= p) return 1;
    left -= p;
    // The double-indirect block and the single-indirect blocks under it.
    if (left <= p * p) return 1 + 1 + (left + p - 1) / p;
    left -= p * p;
    // Past p * p the triple-indirect tree; p of at least 256 keeps these in range.
    return 1 + (1 + p) + 1 + (left / (p * p) + 1) + (left / p + 1);
}

uint64_t file_disk_bytes(uint64_t size, const DiskUnits& units) {
    const uint64_t data = round_up_to(size, units.block);
    if (units.pointers_per_block == 0) return data;
    const uint64_t block = units.mapping_block;
    const uint64_t mapping = indirect_blocks(round_up_to(size, block) / block, units.pointers_per_block);
    return saturating_add(data, mapping > max_u64 / block ? max_u64 : mapping * block);
}

uint64_t PartCost::at_most() const { return saturating_add(kept, while_written); }

std::vector<PartCost> part_disk_costs(const std::vector<Part>& parts, const DiskUnits& units,
                                      uint64_t unflushed_files_at_most) {
    std::vector<PartCost> costs;
    costs.reserve(parts.size());
    FolderCount folders(units);
    for (const Part& part : parts) {
        PartCost cost;
        uint64_t files = 0;
        for (const PlanEntry& entry : part.entries) {
            cost.kept = saturating_add(cost.kept, file_disk_bytes(entry.size, units));
            const EntryCost beyond = folders.entry(entry.path.text(), entry.kind);
            cost.kept = saturating_add(cost.kept, beyond.bytes);
            cost.inodes = saturating_add(cost.inodes, beyond.inodes);
            if (entry.kind.is_file()) ++files;
        }
        const uint64_t unflushed = std::min(files, unflushed_files_at_most);
        cost.while_written =
            unflushed > max_u64 / std::max<uint64_t>(units.unflushed_file_bytes, 1) ? max_u64
                                                                                      : unflushed * units.unflushed_file_bytes;
        costs.push_back(cost);
    }
    return costs;
}

uint64_t link_record_bytes(const std::vector<Part>& parts, size_t first, size_t end) {
    uint64_t bytes = 0;
    for (size_t k = first; k < end; ++k)
        for (const PlanEntry& entry : parts[k].entries) {
            if (!entry.kind.is_symlink() && !entry.kind.is_hard_link()) continue;
            // Both texts escaped at worst to six characters a byte, and the record's keys.
            const uint64_t target =
                entry.kind.is_hard_link() ? entry.kind.hard_link_target()->text().size() : entry.size;
            // A link's target is a name, far below this bound; the bound keeps the product in range.
            const uint64_t texts = std::min<uint64_t>(entry.path.text().size() + target, uint64_t{1} << 58);
            bytes = saturating_add(bytes, 6 * texts + 64);
        }
    return bytes;
}

uint64_t commit_room(const DiskUnits& units, uint64_t journal_bytes) {
    uint64_t room = saturating_add(round_up_to(journal_bytes, units.block), units.block);
    room = saturating_add(room, units.inode_chunk);
    return saturating_add(room, units.change_reserve);
}

}  // namespace vantrel
