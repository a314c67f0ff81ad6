// Reading one RAR 5 header, plain or encrypted, and the fields every header
// type shares; file and service headers' own fields.
#pragma once

#include "core/archive/rar/rar_types.h"
#include "core/archive/rar/rar_volume_io.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// A header read at offset P of a volume: its bytes from the size field on.
struct Rar5Block {
    std::vector<uint8_t> bytes;
    size_t type_at = 0;  // where the type field starts in `bytes`
    uint64_t end = 0;    // E: the volume offset just after the header
};

// `key` set: the header is encrypted (an IV in the 16 bytes at P).
Result<Rar5Block> read_rar5_header(const RarVolume& volume, uint64_t at, const SecretBytes* key);

struct Rar5Common {
    uint64_t type = 0;
    uint64_t flags = 0;
    uint64_t extra_size = 0;
    uint64_t data_size = 0;
    size_t fields_at = 0;  // type-specific fields start
    size_t extra_at = 0;   // extra area start (the end of the type-specific fields)
};
// The shared fields; "larger than the header" when the extra area does not fit.
Result<Rar5Common> parse_rar5_common(const Rar5Block& block);

// File and service header fields and their extra area records.
Result<RarFileHeader> parse_rar5_file_fields(const Rar5Block& block, const Rar5Common& common);

}  // namespace vantrel
