/*
 * Checks that a journal's resume point is for a compressed tar and for the expected compression,
 * and words the refusal when it is not.
 */
#include "core/archive/tar/stream_point_check.h"

#include <string_view>

namespace vantrel {
namespace {

std::string_view described(StreamKind kind) {
    switch (kind) {
        case StreamKind::Gzip: return "a gzip member of a";
        case StreamKind::Xz: return "an xz block of a";
        case StreamKind::Bzip2: return "a bzip2 block of a";
        case StreamKind::Zstd: return "a zstd frame of a";
    }
    return "an unknown part of a";
}

}  // namespace

// The pointer returned points into `resume`, so it is good only while that record lives. For a
// gzip point the refusal reads "belongs to a gzip member of a tar, not this archive's".
Result<const StreamPoint*> stream_point_of_kind(const Resume& resume, StreamKind kind) {
    if (!resume.stream) return error_msg_static("the journal's resume point does not belong to a compressed tar");
    if (resume.stream->kind != kind)
        return format_error("the journal's resume point belongs to {} tar, not this archive's",
                            described(resume.stream->kind));
    return &*resume.stream;
}

}  // namespace vantrel
