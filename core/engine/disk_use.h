// What an extraction really takes of the destination's file system: each
// entry rounded up to the allocation unit, the folders and the names in them,
// inodes where they are allocated on demand, and the room each journal commit
// needs. The plan and the driver count every part with these same figures, so
// where the plan says an extraction fits, none of the driver's checks refuses
// and no write finds the disk full.
#pragma once

#include "core/engine/plan_types.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantrel {

struct DiskUnits {
    // What a file takes at least and is rounded up to, never below 4096: the
    // file system's block, or where a small file takes more (ext4 bigalloc's
    // cluster, a tmpfs of huge pages), what a probe file was measured to take.
    uint64_t block = 4096;
    // Where a file of more than 12 blocks takes indirect blocks (ext2, ext3):
    // the file system's block, and how many block numbers one holds; else 0.
    uint64_t mapping_block = 0;
    uint64_t pointers_per_block = 0;
    bool folders_take_blocks = true;  // false where folders and names take no space (tmpfs)
    uint64_t inode_bytes = 0;         // per entry, where inodes are allocated as files are made (XFS)
    uint64_t inode_chunk = 0;         // what such a file system allocates at once
    // Held for each file written until its data reaches the disk (XFS keeps
    // the worst case of its block map for each delayed allocation).
    uint64_t unflushed_file_bytes = 0;
    // Held while a change of folders is made, whatever it then takes (XFS
    // refuses a create or rename it cannot reserve its worst case for).
    uint64_t change_reserve = 0;
    bool operator==(const DiskUnits&) const = default;
};

// What a part takes: `kept` once it is written, and `while_written` more
// until its files are flushed (its batch's end).
struct PartCost {
    uint64_t kept = 0;
    uint64_t while_written = 0;
    // Inodes the part makes: its files, symbolic links and the folders it is
    // the first to need (a hard link makes none).
    uint64_t inodes = 0;
    uint64_t at_most() const;
};

// The units of the file system that holds `path` or its nearest existing
// ancestor; the defaults when it cannot be read. Writes and flushes a probe
// file there, which is gone when it returns.
DiskUnits disk_units_at(const std::filesystem::path& path);

// The blocks that map a file of `blocks` data blocks beyond its inode: none
// up to 12, then single, double and triple indirect blocks of
// `pointers_per_block` numbers each.
uint64_t indirect_blocks(uint64_t blocks, uint64_t pointers_per_block);

// What a file of `size` bytes takes: whole units, and its indirect blocks.
uint64_t file_disk_bytes(uint64_t size, const DiskUnits& units);

// Up to the next multiple of `unit`; the largest value when that would overflow.
uint64_t round_up_to(uint64_t size, uint64_t unit);

// What each part takes once written, in plan order (the order a run writes
// them): its entries rounded up to the block, and the folders it is the first
// to need in the run, with room for every name it adds to a folder, and
// what at most `unflushed_files_at_most` files of a part hold until flushed.
std::vector<PartCost> part_disk_costs(const std::vector<Part>& parts, const DiskUnits& units,
                                      uint64_t unflushed_files_at_most = UINT64_MAX);

// The most that recording the links of `parts` adds to the journal.
uint64_t link_record_bytes(const std::vector<Part>& parts, size_t first, size_t end);

// Room a commit needs on top of what is written: the new journal of
// `journal_bytes` beside the old one until it replaces it, the archive's last
// block, which a cut may keep, an inode chunk begun, and the reserve of a
// change of folders.
uint64_t commit_room(const DiskUnits& units, uint64_t journal_bytes);

// The inodes a commit needs on top of what is written: the new journal
// beside the old one until it replaces it.
inline constexpr uint64_t commit_inodes = 1;

}  // namespace vantrel
