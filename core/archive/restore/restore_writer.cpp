#include "core/archive/restore/restore_writer.h"

namespace vantrel {

Status check_only_symbolic_links(const std::vector<PendingLink>& links, std::string_view format) {
    for (const PendingLink& link : links)
        if (link.hard) return format_error("a {} archive cannot hold the hard link '{}'", format, link.path);
    return {};
}

Result<RestoreTail> restore_writer_7z_zip(std::string_view format, const VolumeList& volumes,
                                          const SavedTail& tail, uint64_t boundary,
                                          const std::vector<PendingLink>& links) {
    if (format == "split-zip") return restore_split_zip_tail(volumes, tail, boundary, links);
    if (format == "zip") return restore_zip_tail(tail, boundary, links);
    if (format == "tar") return restore_tar_tail(links);
    if (format == "rar") return restore_rar_tail(volumes, boundary);
    if (format == "7z") return restore_sevenz_tail(volumes, tail, boundary, links);
    return format_error("unknown archive format '{}' in the journal", format);
}

}  // namespace vantrel
