/*
 * Decodes the start of a volume set into a string, scanning with a fresh reader until the string
 * is full or a scan yields nothing.
 */
#include "core/archive/tarbz2/bzip2_probe.h"

#include "core/archive/storage/volume_reader.h"
#include "core/archive/tarbz2/bzip2_reader.h"

namespace vantrel {

Result<std::string> bzip2_stream_prefix(const VolumeSet& set, size_t limit) {
    Bzip2Reader bzip2 = open_bzip2_reader(open_volume_reader(set), recorded_length(set.list()), Bzip2Start{});
    std::string prefix(limit, '\0');
    size_t filled = 0;
    while (filled < limit) {
        std::span<std::byte> rest(reinterpret_cast<std::byte*>(prefix.data()) + filled, limit - filled);
        // One scan gives at most one block's bytes, so filling the prefix can take several.
        size_t got = VT_TRY(scan_bzip2_blocks(bzip2, rest));
        if (got == 0) break;
        filled += got;
    }
    prefix.resize(filled);
    return prefix;
}

}  // namespace vantrel
