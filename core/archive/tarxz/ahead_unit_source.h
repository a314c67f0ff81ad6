// A unit decompressor over units decoded ahead on the pool. A unit the pool
// gives back undecoded is read by the stream's own sequential decoder from
// that unit on, until it stands between units again, so that its bytes, its
// resume points and its error are those of a sequential decode.
#pragma once

#include "core/archive/codecs/decode_ahead.h"
#include "core/archive/tarxz/unit_tar_walker.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

struct AheadUnits {
    uint64_t count = 0;         // units the walk goes through, from its first on
    uint64_t first_number = 0;  // the number of the first of them over the whole stream
    std::function<uint64_t(uint64_t)> start;  // archive offset of unit i (0 = the first of them)
    DecodeAhead::DecodeUnit decode;           // the whole output of unit i
    DecodeAhead::UnitSize size;               // the output size of unit i, where the layout tells it
    std::function<std::unique_ptr<UnitDecompressor>(uint64_t)> sequential;  // the decoder from unit i on
};

// Whether decoding ahead can gain anything over the sequential decoder.
bool worth_decoding_ahead(uint64_t units);

std::unique_ptr<UnitDecompressor> decode_units_ahead(AheadUnits units);

}  // namespace vantrel
