// One 7z coder as a ByteSource: the decoder of its method over its inputs.
#pragma once

#include "core/archive/codecs/byte_source.h"
#include "core/archive/sevenz/sevenz_header.h"
#include "core/archive/sevenz/sevenz_methods.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

class KeyCache;

// How many inputs the method's decoder takes (BCJ2: 4, every other one: 1).
uint32_t sevenz_method_inputs(SevenZipMethod method);

// The coder's decoder over `inputs` (as many as sevenz_method_inputs), giving
// `unpack_size` bytes. `keys` is the password for an AES coder (null: none);
// `threads` the decoder threads an LZMA2 coder may use. Bad properties are
// damaged, properties beyond our limits unsupported.
Result<std::unique_ptr<ByteSource>> open_sevenz_coder(SevenZipMethod method, const SevenZipCoder& coder,
                                                      std::vector<std::unique_ptr<ByteSource>> inputs,
                                                      uint64_t unpack_size, KeyCache* keys, uint32_t threads);

// At most `size` bytes of `source`; ending before them is damage.
std::unique_ptr<ByteSource> limit_sevenz_output(std::unique_ptr<ByteSource> source, uint64_t size);

}  // namespace vantrel
