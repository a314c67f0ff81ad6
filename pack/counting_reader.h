// The progress state of one archive creation and the reader through which
// every writer reads every source file: it honours the stop flag before each
// read and reports progress after each one.
#pragma once

#include "core/engine/case_rules.h"  // path_text, the path as text for messages
#include "core/result.h"
#include "pack/pack_types.h"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// Progress is the source bytes the coders have finished, not those merely
// read: data held for the coders still counts as work left.
struct PackProgress {
    const std::atomic<bool>& stop;
    uint64_t done = 0;  // source bytes read
    uint64_t total = 0;
    const PackProgressCallback& callback;
    std::atomic<uint64_t> coded{0};  // source bytes coded, added by any coder thread
    std::optional<uint64_t> reported{};
    std::vector<std::filesystem::path> changed = {};  // files whose size or time changed while they were read

    bool stop_requested() const { return stop.load(std::memory_order_relaxed); }
    // Calls the callback with (coded, total) when the count moved since the
    // last call; on the creating thread only.
    void report() {
        const uint64_t now = coded.load(std::memory_order_relaxed);
        if (reported == now) return;
        reported = now;
        if (callback) callback(now, total);
    }
};

// One opened source file. Its metadata comes from the opened descriptor, so
// a link or special file swapped in after the walk is never read.
class CountingReader {
public:
    CountingReader(CountingReader&& other) noexcept;
    CountingReader& operator=(CountingReader&&) = delete;
    CountingReader(const CountingReader&) = delete;
    ~CountingReader();

    // One read step: the stop error when the flag is set, else at most
    // `out.size()` bytes (0 at the end), counted and reported.
    Result<size_t> read(std::span<std::byte> out);
    // Reads until `out` is full or the file ends; returns the bytes read.
    Result<size_t> read_full(std::span<std::byte> out);

    const struct stat& metadata() const { return metadata_; }
    // Whether the file's size or modification time now differ from the open's.
    bool changed_since_open() const;
    // Once a writer has read what it stores: adds the file to the creation's
    // changed files when it changed since the open or gave another number of
    // bytes than it had then.
    void note_if_changed(const std::filesystem::path& source) const;
    // The creation time where the file system reports one.
    const std::optional<struct timespec>& birth_time() const { return birth_; }

private:
    friend Result<CountingReader> open_source_file(PackProgress& progress, const std::filesystem::path& path);
    CountingReader(PackProgress& progress, int fd) : progress_(progress), fd_(fd) {}

    PackProgress& progress_;
    int fd_ = -1;
    uint64_t read_ = 0;
    struct stat metadata_ {};
    std::optional<struct timespec> birth_;
};

// Opens a regular file without following a link. Fails with "reading {}"
// over the system error; a path that is no longer a regular file fails too.
Result<CountingReader> open_source_file(PackProgress& progress, const std::filesystem::path& path);

}  // namespace vantrel
