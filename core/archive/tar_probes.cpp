#include "core/archive/tar_probes.h"

#include "core/archive/tarbz2/bzip2_probe.h"
#include "core/archive/tarxz/tar_xz_format.h"
#include "core/archive/tarzst/tar_zst_format.h"

namespace vantrel {

bool starts_with_ustar_header(std::string_view start) {
    return start.size() >= 263 && start.substr(257, 5) == "ustar";
}

Result<bool> bzip2_holds_tar(const VolumeSet& set) {
    std::string start = VT_TRY(bzip2_stream_prefix(set, 512));
    return starts_with_ustar_header(start);
}

bool xz_holds_tar(const VolumeSet& set) { return xz_stream_holds_tar(set); }

Result<bool> zstd_holds_tar(const VolumeSet& set) { return zstd_stream_holds_tar(set); }

}  // namespace vantrel
