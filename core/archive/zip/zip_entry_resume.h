// The decoder of one large stored or deflated entry that an extraction can
// stop inside and restart byte-exactly: stored data restarts at any byte,
// deflate data at a block boundary from its bit position and the last 32 KiB
// of output (read back from the partly written file).
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/targz/deflate_decoder.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace vantrel {

struct StoredEntryDecoder {
    VolumeReader reader;
    uint64_t position = 0;  // archive offset of the entry's next byte
    uint64_t end = 0;       // just after the entry's bytes
};

struct EntryDecoder {
    std::variant<DeflateDecoder, StoredEntryDecoder> state;
};

// A decoder of `range` starting at archive bit `bit`; `window` is the output
// that preceded it (deflate only; empty at the entry's start).
Result<EntryDecoder> resume_entry_decoder(VolumeReader reader, const StoredRange& range, uint64_t bit,
                                          std::span<const uint8_t> window);

// Decoded bytes into `buf`; 0 at the end of the entry's data.
Result<size_t> read_entry_data(EntryDecoder& decoder, std::span<std::byte> buf);

// The bit a later run can restart from, where the decoder offers one now:
// every byte of stored data, block boundaries of deflate data.
std::optional<uint64_t> entry_resume_bit(const EntryDecoder& decoder);

}  // namespace vantrel
