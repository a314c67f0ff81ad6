#include "core/engine/disk_use.h"

#include "core/engine/archive_plan.h"
#include "platform/fs.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vantrel {
namespace {

constexpr uint64_t max_u64 = std::numeric_limits<uint64_t>::max();
constexpr uint64_t tmpfs_magic = 0x01021994;
constexpr uint64_t ramfs_magic = 0x858458f6;
constexpr uint64_t xfs_magic = 0x58465342;
// XFS makes inodes of 512 bytes (its default) in chunks of 64.
constexpr uint64_t xfs_inode_bytes = 512;
constexpr uint64_t xfs_inode_chunk = 64 * xfs_inode_bytes;
// Blocks XFS holds for a delayed allocation's block map (about five are seen),
// and for the worst case of a create or rename.
constexpr uint64_t xfs_unflushed_blocks = 8;
constexpr uint64_t xfs_change_blocks = 64;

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

// Folders met so far in the run, the destination ("") among them.
class FolderCount {
public:
    explicit FolderCount(const DiskUnits& units) : units_(units) {}

    // What an entry at `path` adds beyond its data: its name and inode, and
    // every folder above it that the run has not met yet.
    uint64_t entry(std::string_view path, bool is_folder) {
        if (!units_.folders_take_blocks) return units_.inode_bytes;
        uint64_t cost = 0;
        if (is_folder && seen_.insert(std::string(path)).second) cost = new_folder();
        cost = saturating_add(cost, name_room(last_component(path)) + units_.inode_bytes);
        for (std::string_view folder = parent_of(path);; folder = parent_of(folder)) {
            if (!seen_.insert(std::string(folder)).second) break;
            cost = saturating_add(cost, new_folder());
            if (folder.empty()) break;
            cost = saturating_add(cost, name_room(last_component(folder)) + units_.inode_bytes);
        }
        return cost;
    }

private:
    // A folder's first block, and one more for its index and the last block
    // its names only partly fill.
    uint64_t new_folder() const { return 2 * units_.block; }

    const DiskUnits& units_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

DiskUnits disk_units_at(const std::filesystem::path& path) {
    DiskUnits units;
    if (auto block = platform::block_size(path); block && *block > units.block) units.block = *block;
    if (auto type = platform::file_system_type(path)) {
        if (*type == tmpfs_magic || *type == ramfs_magic) units.folders_take_blocks = false;
        if (*type == xfs_magic) {
            units.inode_bytes = xfs_inode_bytes;
            units.inode_chunk = xfs_inode_chunk;
            units.unflushed_file_bytes = xfs_unflushed_blocks * units.block;
            units.change_reserve = xfs_change_blocks * units.block;
        }
    }
    return units;
}

uint64_t round_up_to(uint64_t size, uint64_t unit) {
    const uint64_t over = size % unit;
    if (over == 0) return size;
    return size > max_u64 - (unit - over) ? max_u64 : size + (unit - over);
}

uint64_t PartCost::at_most() const { return saturating_add(kept, while_written); }

std::vector<PartCost> part_disk_costs(const std::vector<Part>& parts, const DiskUnits& units) {
    std::vector<PartCost> costs;
    costs.reserve(parts.size());
    FolderCount folders(units);
    for (const Part& part : parts) {
        PartCost cost;
        for (const PlanEntry& entry : part.entries) {
            cost.kept = saturating_add(cost.kept, round_up_to(entry.size, units.block));
            cost.kept = saturating_add(cost.kept, folders.entry(entry.path.text(), entry.kind.is_folder()));
            if (entry.kind.is_file())
                cost.while_written = saturating_add(cost.while_written, units.unflushed_file_bytes);
        }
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
