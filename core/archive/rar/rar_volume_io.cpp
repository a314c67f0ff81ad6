#include "core/archive/rar/rar_volume_io.h"

#include <cstddef>
#include <span>

namespace vantrel {

Result<std::vector<uint8_t>> read_volume_range(const RarVolume& volume, uint64_t offset, uint64_t length) {
    if (offset + length < offset || offset + length > volume.readable)
        return error_msg_static("a header runs past the end of the volume");
    std::vector<uint8_t> bytes(length);
    VT_TRY(volume.reader->read_exact_at(volume.start + offset, std::as_writable_bytes(std::span(bytes))));
    return bytes;
}

}  // namespace vantrel
