// The index that makes a partly extracted archive a standard archive again:
// computed from the saved tail and the boundary below which every byte is
// still in place. Only computes; the restore driver writes the result.
#pragma once

#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// Bytes to overwrite in place, at a position of the joined stream.
struct RestorePatch {
    uint64_t at = 0;
    std::vector<std::byte> bytes;
};

struct RestoreTail {
    // Written at the boundary; with `new_part`, the whole content of a new last part.
    std::vector<std::byte> tail;
    std::vector<RestorePatch> patches;
    // A split ZIP whose new index goes into a part of its own after the remaining parts.
    bool new_part = false;
};

// A link recorded but not created yet, which joins the restored archive: a
// hard link (to an entry still in it) or a symbolic link (target verbatim).
struct PendingLink {
    std::string path;
    std::string target;
    bool hard = true;
};

// The mode a joining symbolic link is written with, as `ln -s` makes them.
inline constexpr uint32_t pending_symlink_mode = 0120777;

// `format` is the plan's format name, `boundary` the committed length.
Result<RestoreTail> restore_writer_7z_zip(std::string_view format, const VolumeList& volumes,
                                          const SavedTail& tail, uint64_t boundary,
                                          const std::vector<PendingLink>& links);

// The per-format writers the dispatch above picks.
// ZIP and 7z hold symbolic links only; a hard link among `links` is refused.
Result<RestoreTail> restore_zip_tail(const SavedTail& tail, uint64_t boundary,
                                     const std::vector<PendingLink>& links = {});
Result<RestoreTail> restore_split_zip_tail(const VolumeList& volumes, const SavedTail& tail, uint64_t boundary,
                                           const std::vector<PendingLink>& links = {});
Result<RestoreTail> restore_tar_tail(const std::vector<PendingLink>& links);
Result<RestoreTail> restore_sevenz_tail(const VolumeList& volumes, const SavedTail& tail, uint64_t boundary,
                                        const std::vector<PendingLink>& links = {});

// "a {format} archive cannot hold the hard link '{path}'" for the first hard link.
Status check_only_symbolic_links(const std::vector<PendingLink>& links, std::string_view format);
Result<RestoreTail> restore_rar_tail(const VolumeList& volumes, uint64_t boundary);

}  // namespace vantrel
