// A 7z block of one LZMA2 coder, extracted on several threads without holding
// its output: the stretches between the encoder's dictionary resets decode
// side by side, and each writes the files it holds straight to the sink; a
// file that crosses from one stretch into the next is written in slices.
#pragma once

#include "core/archive/format.h"
#include "core/archive/sevenz/sevenz_format.h"
#include "core/archive/storage/volume_reader.h"

#include <cstddef>
#include <cstdint>

namespace vantrel {

// The part's entries of block `block`, read through `reader` and readers of
// the format's volumes of its own for each thread. False, with nothing done,
// where the block, its data or the sink does not allow it: the block then
// decodes in order.
Result<bool> extract_block_in_pieces(const SevenZipFormat& format, size_t block, const Part& part, EntrySink& sink,
                                     VolumeReader& reader, uint32_t threads);

}  // namespace vantrel
