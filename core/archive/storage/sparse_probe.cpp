/*
 * Finds out whether releasing a range inside a file gives space back, by trying it on a throwaway
 * file in the archive's own folder. The file is filled, synced and measured, then its range is
 * released and it is synced and measured again. An error on the way counts as "does not release",
 * and a probe file that has a name is deleted afterwards.
 */
#include "core/archive/storage/sparse_probe.h"

#include "core/archive/storage/file_space.h"
#include "platform/fs.h"

#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <vector>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Bytes that compression cannot shrink (xorshift from the golden-ratio constant).
std::vector<std::byte> incompressible_bytes(size_t n) {
    std::vector<std::byte> out(n);
    // The seed must not be zero: xorshift maps zero to zero, and a run of zero bytes compresses to
    // almost nothing.
    uint64_t state = 11400714819323198485ull;
    for (std::byte& b : out) {
        state ^= state << 13;
        state ^= state >> 7;
        b = static_cast<std::byte>(state & 0xFF);
        state ^= state << 17;
    }
    return out;
}

// A probe file in `dir`: unnamed where the file system allows, otherwise a new
// `.vantrel-probe-<pid>-<n>` whose path is returned so it can be deleted.
struct ProbeFile {
    platform::File file;
    std::optional<fs::path> named;
};

Result<ProbeFile> create_probe_file(const fs::path& dir) {
    auto unnamed = platform::File::create_unnamed_in(dir);
    if (unnamed) return ProbeFile{std::move(*unnamed), std::nullopt};
    // The counter keeps names apart within one process, the pid between processes.
    static std::atomic<uint64_t> counter{0};
    fs::path path = dir / fmt::format(".vantrel-probe-{}-{}", ::getpid(), counter.fetch_add(1));
    platform::File file = VT_TRY(platform::File::create_new(path, 0600));
    return ProbeFile{std::move(file), path};
}

Result<bool> releases_inside_file(platform::File& file) {
    VT_TRY(file.write_all_at(0, incompressible_bytes(kSparseProbeSize)));
    // File systems may assign blocks only when data is written out, so the allocation is measured
    // after a sync.
    VT_TRY(file.sync());
    uint64_t before = VT_TRY(file.allocated_bytes());
    bool released = VT_TRY(release_file_range(file, 0, kSparseProbeSize));
    if (!released) return false;
    VT_TRY(file.sync());
    uint64_t after = VT_TRY(file.allocated_bytes());
    uint64_t length = VT_TRY(file.size());
    // The file must keep its 1048576 bytes while its allocation drops by at least 524288. Adding
    // on the right avoids an unsigned underflow when the allocation grew.
    return length == kSparseProbeSize && before >= after + kSparseProbeSize / 2;
}

}  // namespace

SparseProbe probe_sparse_release(const fs::path& first_volume) {
    fs::path dir = first_volume.parent_path();
    // A bare file name has an empty parent, which means the current folder.
    if (dir.empty()) dir = ".";
    SparseProbe probe;
    auto created = create_probe_file(dir);
    if (created) {
        auto releases = releases_inside_file(created->file);
        probe.releases = releases && *releases;
        (void)created->file.close();
        if (created->named) (void)platform::remove_file(*created->named);
    }
    probe.unit_size = probe.releases ? release_unit(dir) : 0;
    return probe;
}

SparseProbe probe_sparse_release(const VolumeSet& set) { return probe_sparse_release(first_volume_path(set)); }

}  // namespace vantrel
