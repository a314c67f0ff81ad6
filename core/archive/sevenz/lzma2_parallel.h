// LZMA2 decoding on several threads. Multi-threaded encoders start each of
// their blocks with a dictionary reset; the data is cut at those resets and
// the pieces decode independently, in order of output. Data without resets,
// or with a piece too large to hold in memory, continues on one thread.
#pragma once

#include "core/archive/codecs/byte_source.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

// `streaming` makes the one-thread decoder over the given input (the rest of
// the data from a dictionary reset on), for when cutting stops.
using Lzma2StreamingDecoder = std::function<std::unique_ptr<ByteSource>(std::unique_ptr<ByteSource> input)>;

std::unique_ptr<ByteSource> open_parallel_lzma2(std::unique_ptr<ByteSource> input, uint32_t dict_size,
                                                uint32_t threads, Lzma2StreamingDecoder streaming);

}  // namespace vantrel
