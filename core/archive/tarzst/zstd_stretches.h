// The zstd frames decoded on a thread of their own, ahead of the walk, where
// the pool does not decode them frame by frame (one frame, or one
// processor): the decode then overlaps what the walk does with the bytes, as
// a pipe into tar would. The output is handed over a stretch at a time.
// Planning's decode records each stretch's CRC-32; a later decode hands a
// stretch over only once it agrees, so the files in it may be named before
// the frame's own check, which comes only at the frame's end.
#pragma once

#include "core/archive/tarxz/planned_unit_checks.h"
#include "core/archive/tarxz/unit_tar_walker.h"
#include "core/archive/tarzst/zstd_frame_reader.h"

#include <cstddef>
#include <memory>

namespace vantrel {

// Output of a frame in one stretch; the last one of a frame may be shorter.
inline constexpr size_t zstd_stretch_size = size_t{4} << 20;

// What a decode does with the stretches' CRC-32s.
enum class StretchChecks {
    Record,   // planning: records them
    Compare,  // later: a stretch that differs fails before its bytes are given
};

// Decodes `frames` from where they stand. Without `checks` nothing is recorded
// or compared, and no byte counts as checked before its frame's end.
std::unique_ptr<UnitDecompressor> decode_zstd_ahead(ZstdFrameReader frames, PlannedUnitChecks* checks,
                                                    StretchChecks mode);

}  // namespace vantrel
