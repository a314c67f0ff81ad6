// A compressed tar archive is one part holding one stream, read from its
// start: its entries are written as the walk meets them, a resume point is
// committed every 256 MiB or more of output where the reader offers one, and
// the compressed bytes before each point are released, so the archive's
// space comes back from its front.
#pragma once

#include "core/archive/tar_stream.h"
#include "core/engine/driver.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vantrel {

// Output between resume points, and before the free space is watched.
inline constexpr uint64_t resume_point_spacing = 0x10000000;
// Output between two free-space questions once that spacing has passed.
inline constexpr uint64_t space_poll_spacing = 0x100000;
// Free space above the reserve below which writing on without a point stops.
inline constexpr uint64_t min_space_without_point = 0x200000;

// The line above a decode or check failure of the stream during extraction:
// planning decoded all of it, so the archive is no longer what it checked.
inline constexpr std::string_view archive_changed_text = "the archive changed after it was checked";

// Extracts and commits the plan's part `index`, the archive's one stream,
// with a point sought once `point_every` bytes were written since the last.
Result<StepEnd> extract_tar_stream(ExtractRequest& request, size_t index, const TarStreamOpener& opener,
                                   bool same_volume, const std::filesystem::path& output,
                                   uint64_t point_every = resume_point_spacing);

}  // namespace vantrel
