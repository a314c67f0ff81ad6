#include "core/archive/zip/zip_read.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vantrel {

Result<size_t> read_zip_fully(VolumeReader& reader, std::span<std::byte> out) {
    size_t done = 0;
    while (done < out.size()) {
        auto n = reader.read(out.subspan(done));
        if (!n) {
            if (n.error().is_io(IoKind::Interrupted)) continue;
            return std::move(n).error();
        }
        if (*n == 0) break;
        done += *n;
    }
    return done;
}

Result<std::vector<std::byte>> read_zip_bytes_at(VolumeReader& reader, uint64_t position,
                                                 uint64_t length) {
    const std::string context = "reading the ZIP archive";
    // A range past the reader's limit cannot be filled; refusing it first also
    // keeps a damaged length from sizing the buffer.
    if (length > reader.limit() || position > reader.limit() - length)
        return error_msg_static("unexpected end of the archive data").add_context(context);
    std::vector<std::byte> bytes(static_cast<size_t>(length));
    auto moved = reader.seek(SeekFrom::start(position));
    if (!moved) return std::move(moved).error().add_context(context);
    size_t got = VT_TRY_CONTEXT(read_zip_fully(reader, bytes), context);
    if (got < bytes.size())
        return error_msg_static("unexpected end of the archive data").add_context(context);
    return bytes;
}

ZipStreamReader::ZipStreamReader(VolumeReader& source, uint64_t position, size_t capacity)
    : source_(source), buffer_(std::max<size_t>(capacity, 1)), base_(position) {}

Result<size_t> ZipStreamReader::read(std::span<std::byte> out) {
    size_t done = 0;
    while (done < out.size()) {
        if (used_ == filled_) {
            base_ += filled_;
            filled_ = used_ = 0;
            VT_TRY(source_.seek(SeekFrom::start(base_)));
            filled_ = VT_TRY(read_zip_fully(source_, buffer_));
            if (filled_ == 0) break;
        }
        size_t n = std::min(out.size() - done, filled_ - used_);
        std::memcpy(out.data() + done, buffer_.data() + used_, n);
        used_ += n;
        done += n;
    }
    return done;
}

Status ZipStreamReader::skip(uint64_t count) {
    uint64_t here = position();
    if (count > std::numeric_limits<uint64_t>::max() - here) return error_msg_static("bad seek");
    if (count <= filled_ - used_) {
        used_ += static_cast<size_t>(count);
        return {};
    }
    base_ = here + count;
    filled_ = used_ = 0;
    return {};
}

}  // namespace vantrel
