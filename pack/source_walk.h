// The walk of the selected sources into the ordered entry list: depth-first
// pre-order, children sorted by the bytes of their names, folders and
// regular files stored, links and special files (FIFOs, sockets, devices)
// skipped and never followed, the archive being made left out.
#pragma once

#include "core/result.h"
#include "pack/pack_types.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// How the destination is recognised among the walked files: its absolute,
// lexically normal path compared exactly, or the file already there.
struct DestinationKey {
    std::filesystem::path path;
    std::optional<std::pair<dev_t, ino_t>> existing;

    static std::optional<DestinationKey> of(const std::filesystem::path& destination);
};

// The name a source is stored under; none for "/" or a path ending in "." or "..".
std::optional<std::string> source_name(const std::filesystem::path& source);

// Appends the entry of `path` and, for a folder, of everything below it.
Status walk_source(const std::filesystem::path& path, const std::string& name,
                   const std::optional<DestinationKey>& destination, std::vector<PackEntry>& entries);

}  // namespace vantrel
