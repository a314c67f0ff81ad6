// Which of the engine's formats a file holds, from its first bytes and, for a
// compressed stream, from the first 512 bytes of its decompressed data.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/archive/tar_probes.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// "7z", "tar", "tar.xz", "rar", "tar.gz", "tar.bz2", "tar.zst", "zip" or
// "split-zip" (the first part, which opens with the spanning mark); none
// for anything else, including every failure (a missing file, a folder, a
// symbolic link, a set not named from its first volume, a decoding error).
// A compressed tar split into numbered volumes is read across its volumes.
std::optional<std::string_view> detect_archive_format(const std::filesystem::path& path);

// Whether the set's gzip stream begins with a ustar header. Its errors carry
// the context "reading the start of the compressed stream".
Result<bool> gzip_holds_tar(const VolumeSet& set);

// Whether the last 65557 bytes of the file (the largest ZIP comment and the
// end record) hold a ZIP or ZIP64 end-record signature; false on any failure.
bool has_zip_end_record(const std::filesystem::path& path);

}  // namespace vantrel
