// The progress state of one archive creation and the reader through which
// every writer reads every source file: it honours the stop flag before each
// read and reports (done, total) after each one.
#pragma once

#include "core/engine/case_rules.h"  // path_text, the path as text for messages
#include "core/result.h"
#include "pack/pack_types.h"

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

struct PackProgress {
    const std::atomic<bool>& stop;
    uint64_t done = 0;
    uint64_t total = 0;
    const PackProgressCallback& callback;
    std::vector<std::filesystem::path> changed = {};  // files whose size or time changed while they were read

    bool stop_requested() const { return stop.load(std::memory_order_relaxed); }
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
    // The creation time where the file system reports one.
    const std::optional<struct timespec>& birth_time() const { return birth_; }

private:
    friend Result<CountingReader> open_source_file(PackProgress& progress, const std::filesystem::path& path);
    CountingReader(PackProgress& progress, int fd) : progress_(progress), fd_(fd) {}

    PackProgress& progress_;
    int fd_ = -1;
    struct stat metadata_ {};
    std::optional<struct timespec> birth_;
};

// Opens a regular file without following a link. Fails with "reading {}"
// over the system error; a path that is no longer a regular file fails too.
Result<CountingReader> open_source_file(PackProgress& progress, const std::filesystem::path& path);

}  // namespace vantrel
