// The archive file a creation writes: always a new file (never truncating
// or following anything at the name), buffered appends, writes back into
// what is already written, durable before success, and removed on failure
// only while its name still leads to the file this creation made.
#pragma once

#include "core/result.h"
#include "pack/pack_types.h"
#include "platform/file.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace vantrel {

// The candidate names for an archive: "{}.{}" first, then "{} ({}).{}"
// with n = 2, 3, ... Split from a destination at the format's extension.
struct ArchiveName {
    std::filesystem::path folder;
    std::string stem;
    std::string extension;  // without the dot; empty when the name had none of the format's

    static ArchiveName of(const std::filesystem::path& destination, PackFormat format);
    std::filesystem::path candidate(int n) const;  // n < 2: the plain name
};

// The first candidate at which nothing exists (links not followed, so a
// dangling link counts as taken). Nothing is created.
std::filesystem::path unique_archive_path(const std::filesystem::path& folder, std::string_view name,
                                          std::string_view extension);

class ArchiveFile {
public:
    // Creates `destination` with O_EXCL|O_NOFOLLOW; when the name is taken,
    // the next free candidate name. Other failures are the system error.
    static Result<ArchiveFile> create_new(const std::filesystem::path& destination, PackFormat format);

    ArchiveFile(ArchiveFile&&) noexcept = default;
    ArchiveFile& operator=(ArchiveFile&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Bytes written so far, buffered ones included.
    uint64_t position() const { return flushed_ + buffer_.size(); }

    Status write(std::span<const std::byte> bytes);
    // Overwrites bytes already written (below position()).
    Status write_at(uint64_t offset, std::span<const std::byte> bytes);
    // Flushes, syncs to stable storage and closes, checking each step.
    Status finish();
    // The file's size after finish().
    uint64_t size() const { return flushed_; }
    // Closes if still open and unlinks the file, unless its name now leads
    // to another file. Failures are ignored.
    void remove_created();

private:
    ArchiveFile(platform::File file, std::filesystem::path path, dev_t dev, ino_t ino)
        : file_(std::move(file)), path_(std::move(path)), dev_(dev), ino_(ino) {}
    Status flush();

    platform::File file_;
    std::filesystem::path path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    uint64_t flushed_ = 0;
    std::vector<std::byte> buffer_;
};

}  // namespace vantrel
