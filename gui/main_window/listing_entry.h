// One entry of an archive's listing, as the listing worker reads it from the
// engine's plan or from libarchive, before it becomes part of the tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::gui::main_window {

enum class ListingKind : uint8_t { File, Folder, Symlink, HardLink };

struct ListingEntry {
    std::optional<int64_t> modified;  // Unix seconds, none before 1970
    ListingKind kind = ListingKind::File;
    // The stored name's bytes, "/" or "\" separated: the engine selects by
    // these, so they are never replaced by their shown text.
    std::string path;
    uint64_t size = 0;
    std::string link_target;  // a hard link's recorded target
};

}  // namespace vantrel::gui::main_window
