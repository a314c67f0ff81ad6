/*
 * Maps changes to the joined archive stream onto the volume files behind it. The public functions
 * first pass two gates, the keep flag and the once-per-run in-use check, before they change a
 * file. They then walk the set's volume list and turn stream offsets into file offsets by
 * subtracting the volume's start. Volume 0 is cut and written through the handle the set holds
 * open, while later volumes are opened by path for each operation. Cuts run from the last volume
 * to the first, so one that stops early leaves no gap in the middle of the stream.
 */
#include "core/archive/storage/archive_space.h"

#include "core/archive/storage/file_space.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return path.string(); }

Status refuse_if_kept(const VolumeSet& set) {
    if (set.keeps_archive)
        return format_error("refusing to modify {}: this extraction keeps the archive", shown(first_volume_path(set)));
    return {};
}

// Once per run, before the archive is first changed: another program may
// have opened it since the set was opened (while a question waited, say).
Status refuse_in_use_before_first_change(VolumeSet& set) {
    if (set.in_use_checked_before_change) return {};
    VT_TRY(refuse_volumes_in_use(set.list()));
    // Set only after the check has passed, so a refused call leaves the next one to check again.
    set.in_use_checked_before_change = true;
    return {};
}

// Deletes a volume file so that its space returns at once even while a reader
// still holds it open: cut to 0, then unlink. A file with other hard links is
// only unlinked, since cutting it would empty the other names too. A missing
// file is no error.
Status delete_volume_file(const fs::path& path) {
    auto file = platform::File::open_write(path);
    if (!file) {
        if (file.error().is_io(IoKind::NotFound)) return {};
        // Not openable for writing (a link, say): unlink the name alone.
    } else {
        struct stat st = VT_TRY(file->stat());
        if (S_ISREG(st.st_mode) && st.st_nlink == 1) VT_TRY(truncate_file(*file, 0));
    }
    Status removed = platform::remove_file(path);
    // The file may also vanish between the open and the unlink, which still counts as deleted.
    if (!removed && !removed.error().is_io(IoKind::NotFound)) return removed;
    return {};
}

// Runs `change` on volume `index`'s file: volume 0 through the set's handle,
// any other opened for writing for the duration of the call.
template <typename Change>
auto with_volume_file(VolumeSet& set, size_t index, Change change) -> decltype(change(set.handle)) {
    // The call returns whatever type `change` returns, so that type must also be able to carry the
    // error of a failed open.
    if (index == 0) return change(set.handle);
    platform::File file = VT_TRY(platform::File::open_write(set.list()[index].path));
    return change(file);
}

}  // namespace

Result<bool> release_archive_range(VolumeSet& set, uint64_t start, uint64_t end) {
    VT_TRY(refuse_if_kept(set));
    VT_TRY(refuse_in_use_before_first_change(set));
    const VolumeList& volumes = set.list();
    for (size_t i = 0; i < volumes.size(); ++i) {
        const Volume& v = volumes[i];
        // Clips the range to this volume: for a volume at 1000 with size 500, the range 1200 to
        // 1800 becomes 1200 to 1500, released as 300 bytes at file offset 200. Rounding to whole
        // units happens later and per file, so a partial unit at a volume's edge stays allocated.
        uint64_t from = std::max(start, v.start);
        uint64_t to = std::min(end, v.start + v.size);
        if (from >= to) continue;
        auto released = with_volume_file(set, i, [&](platform::File& file) {
            return release_file_range(file, from - v.start, to - from);
        });
        if (!released) return std::move(released).error().add_context(fmt::format("freeing space in {}", shown(v.path)));
        // Volumes before this one may already have been released when the answer is false.
        if (!*released) return false;
    }
    return true;
}

Status truncate_volume_set(VolumeSet& set, uint64_t length) {
    VT_TRY(refuse_if_kept(set));
    VT_TRY(refuse_in_use_before_first_change(set));
    const VolumeList& volumes = set.list();
    for (size_t i = volumes.size(); i-- > 0;) {
        const Volume& v = volumes[i];
        // Volumes lie in stream order, so once one ends at or before the cut, all earlier ones do
        // too. With three volumes of 100 bytes and length 150, the third is deleted, the second is
        // cut to 50 and the first is not touched.
        if (v.start + v.size <= length) break;
        // The first volume is never deleted by a cut; with length 0 it stays as an empty file.
        if (i == 0) return truncate_file(set.handle, length);
        if (v.start < length) {
            return with_volume_file(set, i, [&](platform::File& file) -> Status {
                uint64_t current = VT_TRY(file.size());
                // Truncating a file that is already shorter would extend it with zeros, so this
                // only ever shrinks.
                if (length - v.start < current) VT_TRY(truncate_file(file, length - v.start));
                return {};
            });
        }
        VT_TRY_CONTEXT(delete_volume_file(v.path), fmt::format("deleting {}", shown(v.path)));
    }
    return {};
}

Status truncate_volume_set_synced(VolumeSet& set, uint64_t length) {
    VT_TRY(refuse_if_kept(set));
    VT_TRY(refuse_in_use_before_first_change(set));
    const VolumeList& volumes = set.list();
    for (size_t i = volumes.size(); i-- > 0;) {
        const Volume& v = volumes[i];
        // Counts the bytes of this volume that survive: for a volume at 100 with size 100, length
        // 150 keeps 50, length 250 keeps 100 and length 80 keeps 0.
        uint64_t keep = length <= v.start ? 0 : std::min(length - v.start, v.size);
        if (i > 0 && keep == 0) {
            VT_TRY_CONTEXT(delete_volume_file(v.path), fmt::format("deleting {}", shown(v.path)));
            continue;
        }
        auto shorten = [&](platform::File& file) -> Status {
            uint64_t current = VT_TRY(file.size());
            // The file's real size decides, so repeating the cut changes nothing and costs no
            // flush.
            if (keep < current) {
                VT_TRY(truncate_file(file, keep));
                VT_TRY(file.sync());
            }
            return {};
        };
        Status done;
        if (i == 0) {
            done = shorten(set.handle);
        } else {
            auto file = platform::File::open_write(v.path);
            // A later volume that does not exist has nothing to shorten, so the walk goes on to
            // the earlier ones.
            if (!file && file.error().is_io(IoKind::NotFound)) continue;
            done = file ? shorten(*file) : Status(std::move(file).error());
        }
        if (!done) return std::move(done).error().add_context(fmt::format("shortening {}", shown(v.path)));
    }
    return {};
}

Status delete_volume_set(VolumeSet&& set) {
    // The set is taken over before the checks, so the caller's object is moved from even when the
    // deletion is refused.
    VolumeSet owned = std::move(set);
    VT_TRY(refuse_if_kept(owned));
    VT_TRY(refuse_in_use_before_first_change(owned));
    VT_TRY(owned.handle.close());
    for (const Volume& v : owned.list())
        VT_TRY_CONTEXT(delete_volume_file(v.path), fmt::format("deleting {}", shown(v.path)));
    return {};
}

Status write_volume_range(VolumeSet& set, uint64_t offset, std::span<const std::byte> bytes) {
    VT_TRY(refuse_if_kept(set));
    VT_TRY(refuse_in_use_before_first_change(set));
    uint64_t present = VT_TRY(measure_volume_set(set));
    // Writing exactly at the end appends; starting beyond it would leave a gap that reads as
    // zeros.
    if (offset > present)
        return format_error("{} is shorter than expected; refusing to write past its end", shown(first_volume_path(set)));
    if (bytes.empty()) return {};
    const VolumeList& volumes = set.list();
    // The last volume that begins before the current end takes whatever is written at or past that
    // end. It stays volume 0 when the set is empty.
    size_t last_present = 0;
    for (size_t i = 0; i < volumes.size(); ++i)
        if (volumes[i].start < present) last_present = i;
    while (!bytes.empty()) {
        size_t target = last_present;
        if (offset < present) {
            for (size_t i = 0; i < volumes.size(); ++i)
                if (volumes[i].start <= offset) target = i;
        }
        const Volume& v = volumes[target];
        size_t count = bytes.size();
        // Earlier volumes are filled only up to their listed end, while the last present one takes
        // all the rest. With two volumes of 100 bytes and 150 present, writing 100 bytes at 80
        // puts 20 into the first, then 80 at offset 0 of the second, which grows from 50 to 80.
        if (target != last_present) count = static_cast<size_t>(std::min<uint64_t>(count, v.start + v.size - offset));
        Status written = with_volume_file(set, target, [&](platform::File& file) {
            return write_at_synced(file, offset - v.start, bytes.first(count));
        });
        if (!written) return std::move(written).error().add_context(fmt::format("writing to {}", shown(v.path)));
        offset += count;
        bytes = bytes.subspan(count);
    }
    return {};
}

}  // namespace vantrel
