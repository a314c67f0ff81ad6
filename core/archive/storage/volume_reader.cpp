/*
 * Presents the volumes of an archive as one continuous stream of bytes with a single position. A
 * read picks the saved tail or the volume holding the position, delivers what that one source can
 * give, then advances the position and the shared progress count. The volume list, progress and
 * committed length are shared with the VolumeSet, so a reader sees changes to the counters while
 * it works. The free functions at the end wrap the same reader, and read_fully_at adds a retry for
 * interrupted reads.
 */
#include "core/archive/storage/volume_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace vantrel {
namespace {

std::string shown(const std::filesystem::path& path) { return path.string(); }

// The last volume whose start is at or before pos.
size_t volume_holding(const VolumeList& volumes, uint64_t pos) {
    // Finds the first volume starting after pos and steps back one. With starts 0, 100 and 250,
    // position 100 gives index 1. An empty volume shares its start with the next one and is passed
    // over.
    auto it = std::upper_bound(volumes.begin(), volumes.end(), pos,
                               [](uint64_t p, const Volume& v) { return p < v.start; });
    return it == volumes.begin() ? 0 : static_cast<size_t>(it - volumes.begin() - 1);
}

}  // namespace

VolumeReader::VolumeReader(const VolumeSet& set, std::shared_ptr<const SavedTail> tail)
    : volumes_(set.volumes),
      progress_(set.progress),
      committed_len_(set.committed_len),
      tail_(std::move(tail)) {
    // A saved tail sets the end of the stream, which need not equal the recorded length of the
    // volumes.
    limit_ = tail_ ? tail_->end() : recorded_length(*volumes_);
}

Result<size_t> VolumeReader::read(std::span<std::byte> buf) {
    // Checked on every call, so a long run of reads stops at the next one once a stop is asked
    // for.
    VT_TRY(check_planning_stop(*progress_));
    if (pos_ >= limit_ || buf.empty()) return size_t{0};
    size_t delivered;
    if (tail_ && pos_ >= tail_->start) {
        delivered = static_cast<size_t>(std::min<uint64_t>(buf.size(), tail_->end() - pos_));
        VT_TRY(read_saved_tail(*tail_, pos_, buf.first(delivered), tail_block_));
    } else {
        size_t index = volume_holding(*volumes_, pos_);
        const Volume& v = (*volumes_)[index];
        // One call never crosses a volume boundary, so callers that need more bytes must loop, as
        // read_exact does.
        uint64_t end = std::min(limit_, v.start + v.size);
        // The saved tail stands in for the archive's own bytes from its start on.
        if (tail_) end = std::min(end, tail_->start);
        if (end <= pos_) return size_t{0};  // an empty list tail; nothing to deliver
        size_t count = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - pos_));
        delivered = VT_TRY(read_from_volume(index, buf.first(count)));
    }
    pos_ += delivered;
    // Counts delivered bytes, not distinct ones: a range read twice is added twice.
    progress_->count.fetch_add(delivered);
    return delivered;
}

// Reads inside one volume. Released bytes (at or beyond the committed length)
// of a deleted or shortened volume read as zeros; any other gap is an error.
Result<size_t> VolumeReader::read_from_volume(size_t index, std::span<std::byte> buf) {
    const Volume& v = (*volumes_)[index];
    bool released = pos_ >= committed_len_->load();
    if (open_index_ != index) {
        // The old file is closed and its index cleared before the next open. If that open fails,
        // open_index_ then claims no volume and the next read tries again.
        open_file_ = platform::File();
        open_index_.reset();
        auto file = platform::File::open_read_following(v.path);
        if (!file) {
            if (released && file.error().is_io(IoKind::NotFound)) {
                std::memset(buf.data(), 0, buf.size());
                return buf.size();
            }
            return std::move(file).error().add_context(fmt::format("opening {}", shown(v.path)));
        }
        open_file_ = std::move(*file);
        open_index_ = index;
    }
    // The file offset is the stream position less the volume's start: position 130 in a volume
    // starting at 100 reads from 30.
    size_t n = VT_TRY_CONTEXT(open_file_.read_at(pos_ - v.start, buf), fmt::format("reading {}", shown(v.path)));
    if (n > 0) return n;
    if (released) {
        std::memset(buf.data(), 0, buf.size());
        return buf.size();
    }
    return format_error("{} ends before its recorded size of {} bytes; archive data is missing",
                        shown(v.path), v.size);
}

Result<uint64_t> VolumeReader::seek(SeekFrom target) {
    if (target.origin == SeekOrigin::Start) {
        // The target is not held against the limit. A position beyond it is allowed, and reads
        // there return 0 bytes.
        pos_ = target.position;
        return pos_;
    }
    uint64_t base = target.origin == SeekOrigin::End ? limit_ : pos_;
    uint64_t result;
    if (target.offset >= 0) {
        uint64_t add = static_cast<uint64_t>(target.offset);
        if (base > std::numeric_limits<uint64_t>::max() - add) return error_msg_static("bad seek");
        result = base + add;
    } else {
        // Negating the smallest int64_t would overflow, so 1 is added before the sign change and
        // again after it. An offset of -5 gives 4 + 1 = 5.
        uint64_t sub = static_cast<uint64_t>(-(target.offset + 1)) + 1;
        if (sub > base) return error_msg_static("bad seek");
        result = base - sub;
    }
    pos_ = result;
    return pos_;
}

Status VolumeReader::read_exact(std::span<std::byte> buf) {
    while (!buf.empty()) {
        size_t n = VT_TRY(read(buf));
        if (n == 0) return error_msg_static("unexpected end of the archive data");
        buf = buf.subspan(n);
    }
    return {};
}

Status VolumeReader::read_exact_at(uint64_t offset, std::span<std::byte> buf) {
    // The position stays where the read ended, also after a failure part way.
    pos_ = offset;
    return read_exact(buf);
}

VolumeReader open_volume_reader(const VolumeSet& set, std::shared_ptr<const SavedTail> tail) {
    return VolumeReader(set, std::move(tail));
}

VolumeReader open_volume_reader(const VolumeSet& set, uint64_t start, std::shared_ptr<const SavedTail> tail) {
    VolumeReader reader(set, std::move(tail));
    (void)reader.seek(SeekFrom::start(start));
    return reader;
}

Result<size_t> read_volumes_at(VolumeReader& reader, std::span<std::byte> buf) { return reader.read(buf); }

Result<uint64_t> seek_volume_reader(VolumeReader& reader, SeekFrom target) { return reader.seek(target); }

Status read_fully_at(VolumeReader& reader, uint64_t offset, std::span<std::byte> buf, std::string_view context) {
    VT_TRY_CONTEXT(reader.seek(SeekFrom::start(offset)), std::string(context));
    while (!buf.empty()) {
        Result<size_t> got = reader.read(buf);
        if (!got) {
            // A failed read leaves the position alone, so trying again continues at the same byte
            // with the rest of the buffer.
            if (got.error().is_io(IoKind::Interrupted)) continue;
            return std::move(got).error().add_context(std::string(context));
        }
        if (*got == 0) return error_context_static(error_msg_static("failed to fill whole buffer"), context);
        buf = buf.subspan(*got);
    }
    return ok_status();
}

}  // namespace vantrel
