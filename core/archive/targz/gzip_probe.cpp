/*
 * Decompresses the first bytes of a gzip stream, from the start of the set, into a string.
 */
#include "core/archive/targz/gzip_probe.h"

#include "core/archive/storage/volume_reader.h"
#include "core/archive/targz/gzip_stream.h"

namespace vantrel {

Result<std::string> gzip_stream_prefix(const VolumeSet& set, size_t limit) {
    GzipReader gzip = VT_TRY(resume_gzip_stream(open_volume_reader(set), recorded_length(set.list()), DeflatePoint{}));
    std::string prefix(limit, '\0');
    size_t filled = 0;
    // One read may give fewer bytes than asked for, so only 0 counts as the stream's end.
    while (filled < limit) {
        std::span<std::byte> rest(reinterpret_cast<std::byte*>(prefix.data()) + filled, limit - filled);
        size_t got = VT_TRY(resume_deflate(gzip, rest));
        if (got == 0) break;
        filled += got;
    }
    prefix.resize(filled);
    return prefix;
}

}  // namespace vantrel
