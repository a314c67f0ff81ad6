// A plain tar made whole again: the links that join it (hard or symbolic) as
// GNU headers, then the two zero records that end a tar.
#include "core/archive/restore/restore_writer.h"
#include "core/archive/tar/tar_header_writer.h"

#include <fmt/format.h>

namespace vantrel {
namespace {

// A NUL would end the name early in a tar header, so the entry would get a shorter name than the
// link has.
Status check_name(std::string_view text, std::string_view what) {
    if (text.empty()) return format_error("the {} is empty", what);
    if (text.find('\0') != std::string_view::npos) return format_error("the {} holds a NUL character", what);
    return {};
}

Status append_link(std::vector<std::byte>& out, const PendingLink& link) {
    VT_TRY(check_name(link.path, "link's path"));
    VT_TRY(check_name(link.target, "link's target"));
    // A long-text record applies to the header after it, so both must precede the link's own
    // header.
    if (tar_name_needs_long_record(link.path)) append_tar_long_text(out, 'L', link.path);
    if (tar_name_needs_long_record(link.target)) append_tar_long_text(out, 'K', link.target);
    // The type flag already says what the entry is, so the mode keeps only its permission bits:
    // 0120777 & 07777 is 0777.
    const TarRecord record =
        link.hard ? tar_gnu_header({.typeflag = '1', .name = link.path, .link_name = link.target})
                  : tar_gnu_header({.typeflag = '2', .name = link.path, .link_name = link.target,
                                    .mode = pending_symlink_mode & 07777});
    out.insert(out.end(), record.begin(), record.end());
    return {};
}

}  // namespace

Result<RestoreTail> restore_tar_tail(const std::vector<PendingLink>& links) {
    RestoreTail result;
    for (const PendingLink& link : links)
        VT_TRY_CONTEXT(append_link(result.tail, link), fmt::format("writing the tar entry for '{}'", link.path));
    // Resizing appends the zeros behind the link entries; without links they are the whole tail.
    result.tail.resize(result.tail.size() + 2 * tar_record_size, std::byte{0});
    return result;
}

}  // namespace vantrel
