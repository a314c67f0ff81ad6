// The writing step: one pass over the walked entries into the new archive
// file, in the format and at the level the options choose.
#pragma once

#include "core/result.h"
#include "pack/archive_file.h"
#include "pack/counting_reader.h"
#include "pack/pack_types.h"

#include <vector>

namespace vantrel {

// Writes every entry; the caller finishes or removes `out`. `changed` gets the
// files that changed while they were read.
Status write_archive(const std::vector<PackEntry>& entries, uint64_t total, ArchiveFile& out,
                     const PackOptions& options, const PackProgressCallback& progress,
                     std::vector<std::filesystem::path>* changed = nullptr);

// The format writers write_archive picks.
Status write_zip(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                 const PackOptions& options);
Status write_sevenz(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                    const PackOptions& options);
Status write_tar(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                 const PackOptions& options);

// Fails, naming the file, when 7z would store two different names as one.
Status check_sevenz_names(const std::vector<PackEntry>& entries);

}  // namespace vantrel
