/*
 * Finds the list that belongs to a volume set and compares the CRC-32 of each volume the set holds
 * with it. verify_sfv settles everything the names can tell first (a list exists, no listed volume
 * is missing, each held volume has an entry) and only then reads the volumes, one after another.
 * Bytes come through ReadAhead and are summed on the calling thread, which also asks for
 * cancellation and advances the progress count. The first failure ends the check, and the set is
 * marked verified only after the last volume matches.
 */
#include "core/sfv/sfv_verify.h"

#include "core/archive/storage/volume_names.h"
#include "core/archive/zip/cp437.h"
#include "core/sfv/read_ahead.h"
#include "core/sfv/sfv_list.h"
#include "platform/file.h"
#include "platform/fs.h"

#include <libdeflate.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Copying out of the page cache costs more than libdeflate's CRC-32, so a few
// threads read the next pieces while the caller's thread sums this one. Large
// pieces keep the hand-overs rare; cancelling still waits for one piece at most.
constexpr size_t piece_size = 1 << 20;
constexpr size_t pieces_ahead = 7;
constexpr uint64_t most_readers = 3;

// No more readers than the volume has pieces: a small volume needs no helpers.
size_t readers_for(uint64_t volume_size) {
    // Rounds up to whole pieces before clamping: one byte over 1 MiB gives 2 readers, 10 MiB gives
    // 3, and an empty volume still gets 1.
    return static_cast<size_t>(std::clamp<uint64_t>((volume_size + piece_size - 1) / piece_size, 1, most_readers));
}

// The same conversion parse_sfv applies to a list's bytes, so a volume name with invalid UTF-8
// still equals its own line in the list.
std::string text_of(const fs::path& path) { return utf8_lossy(path.native()); }

std::string file_name_text(const fs::path& path) {
    fs::path name = path.filename();
    return name.empty() ? text_of(path) : text_of(name);
}

struct FoundList {
    fs::path path;
    std::vector<SfvEntry> entries;
};

// None stands for a failed open or read; an empty file gives an empty string instead.
std::optional<std::string> read_whole(const fs::path& path) {
    auto file = platform::File::open_read_following(path);
    if (!file) return std::nullopt;
    std::string bytes;
    std::vector<std::byte> buf(64 * 1024);
    for (uint64_t offset = 0;;) {
        auto got = file->read_at(offset, buf);
        if (!got) return std::nullopt;
        if (*got == 0) return bytes;
        bytes.append(reinterpret_cast<const char*>(buf.data()), *got);
        // Advances by what was actually read, so a short read is continued, and only a read of 0
        // bytes ends the file.
        offset += *got;
    }
}

bool is_set_volume(const std::vector<std::string>& volume_names, const std::string& name) {
    for (const std::string& volume_name : volume_names)
        if (sfv_name_equals(volume_name, name)) return true;
    return false;
}

// One match is enough to accept a list as the set's own. Whether it covers every volume is checked
// later, where a gap is an error rather than a reason to try another list.
bool lists_a_volume(const std::vector<SfvEntry>& entries, const std::vector<std::string>& volume_names) {
    for (const SfvEntry& entry : entries)
        if (is_set_volume(volume_names, entry.name)) return true;
    return false;
}

// The first candidate that is a readable regular file naming a volume of the
// set. Anything else is passed over: a list is optional.
std::optional<FoundList> find_list(const fs::path& first_volume, const std::vector<std::string>& volume_names) {
    for (const fs::path& candidate : sfv_candidates(first_volume)) {
        auto meta = platform::stat_path(candidate);
        // Only regular files: a FIFO or device under a list's name would block or never end.
        if (!meta || !S_ISREG(meta->st_mode)) continue;
        auto bytes = read_whole(candidate);
        if (!bytes) continue;
        std::vector<SfvEntry> entries = parse_sfv(*bytes);
        // The first match wins: later candidates are not tried, even if the check against this
        // list then fails.
        if (lists_a_volume(entries, volume_names)) return FoundList{candidate, std::move(entries)};
    }
    return std::nullopt;
}

// Null when the volume is not listed; with duplicate names the first entry counts. The pointer
// leads into `entries`, which must stay alive and unchanged while it is used.
const SfvEntry* entry_for(const std::vector<SfvEntry>& entries, const std::string& volume_name) {
    for (const SfvEntry& entry : entries)
        if (sfv_name_equals(entry.name, volume_name)) return &entry;
    return nullptr;
}

// A listed volume of this set that the set does not hold must at least exist:
// a set opened without it is incomplete.
Status check_listed_volumes_present(const FoundList& list, const fs::path& first_volume,
                                    const std::vector<std::string>& volume_names, const std::string& list_name) {
    fs::path dir = first_volume.parent_path();
    if (dir.empty()) dir = ".";
    const std::string first_name = volume_names.front();
    for (const SfvEntry& entry : list.entries) {
        // A list may also cover files that have nothing to do with this set; their absence is no
        // error.
        if (!names_volume_of_set(first_name, entry.name)) continue;
        if (is_set_volume(volume_names, entry.name)) continue;
        if (!find_sibling(dir / entry.name))
            return format_error("{} listed in {} is missing. Nothing was modified", entry.name, list_name);
    }
    return ok_status();
}

Result<uint32_t> crc_of_volume(const Volume& volume, const SfvCancelTest& cancelled, ReadProgress* progress) {
    const fs::path& path = volume.path;
    auto file = VT_TRY_CONTEXT(platform::File::open_read_following(path),
                               fmt::format("opening {} to verify CRC-32. Nothing was modified", text_of(path)));
    // Declared after `file` so that it is destroyed first on every return: its threads stop
    // reading before the file goes away.
    ReadAhead pieces(file, piece_size, pieces_ahead, readers_for(volume.size));
    // 0 is the starting value libdeflate expects. Each call continues from the previous result, so
    // the pieces must be summed in file order.
    uint32_t crc = 0;
    for (;;) {
        // An empty function means the check cannot be cancelled; calling it would throw, hence the
        // first test.
        if (cancelled && cancelled()) return error_msg("SFV verification cancelled. Nothing was modified");
        auto piece = pieces.next();
        if (!piece) {
            if (piece.error().sys_code() == EPIPE) break;
            return std::move(piece).error().add_context(
                fmt::format("reading {}. Nothing was modified", text_of(path)));
        }
        // Only an empty piece ends the volume here, a short one does not. A volume without bytes
        // keeps the CRC-32 of 0.
        if (piece->empty()) break;
        crc = libdeflate_crc32(crc, piece->data(), piece->size());
        if (progress) progress->count.fetch_add(piece->size());
    }
    return crc;
}

}  // namespace

Result<std::optional<fs::path>> verify_sfv(VolumeSet& set, const SfvCancelTest& cancelled) {
    if (set.sfv_verified) return std::optional<fs::path>{};
    const VolumeList& volumes = set.list();
    // The set must hold at least one volume.
    const fs::path& first_volume = volumes.front().path;

    // Runs parallel to `volumes`: index i means the same volume here, in `expected` and in both
    // loops below.
    std::vector<std::string> volume_names;
    volume_names.reserve(volumes.size());
    for (const Volume& volume : volumes) volume_names.push_back(file_name_text(volume.path));

    auto list = find_list(first_volume, volume_names);
    if (!list) return std::optional<fs::path>{};
    const std::string list_name = file_name_text(list->path);

    VT_TRY(check_listed_volumes_present(*list, first_volume, volume_names, list_name));

    // Points into list->entries, so the list must not be changed or moved before the last
    // comparison.
    std::vector<const SfvEntry*> expected;
    expected.reserve(volumes.size());
    uint64_t total = 0;
    // Looks up every volume before any is read, so an unlisted one is reported at once and not
    // after the volumes before it were summed.
    for (size_t i = 0; i < volumes.size(); ++i) {
        const SfvEntry* entry = entry_for(list->entries, volume_names[i]);
        if (!entry) return format_error("{} has no checksum in {}. Nothing was modified", volume_names[i], list_name);
        expected.push_back(entry);
        total += volumes[i].size;
    }

    ReadProgress* progress = set.progress.get();
    if (progress) {
        progress->count.store(0);
        progress->total.store(total);
    }
    for (size_t i = 0; i < volumes.size(); ++i) {
        // An error or a cancellation returns from here with the set unmarked, so a later call
        // starts again at the first volume.
        uint32_t crc = VT_TRY(crc_of_volume(volumes[i], cancelled, progress));
        if (crc != expected[i]->crc)
            return format_error("{} does not match its CRC-32 in {} (expected {:08x}, computed {:08x}). Nothing was modified",
                                volume_names[i], list_name, expected[i]->crc, crc);
    }
    set.sfv_verified = true;
    return std::optional<fs::path>{list->path};
}

}  // namespace vantrel
