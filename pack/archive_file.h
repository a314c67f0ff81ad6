// The archive file a creation writes: a new file in the destination's folder
// that takes an archive name only once it is complete and durable, so a
// killed, stopped or failed creation never leaves a partial archive under
// that name; nothing at a name is ever truncated, replaced or followed.
// Buffered appends, and writes back into what is already written.
#pragma once

#include "core/result.h"
#include "pack/pack_types.h"
#include "platform/file.h"
#include "platform/sync_ahead.h"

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
    // Opens the file unnamed (O_TMPFILE), which vanishes with the process;
    // where the file system refuses unnamed files, under a hidden name
    // ".vantrel-add-<pid>-<n>" beside the destination.
    static Result<ArchiveFile> create_new(const std::filesystem::path& destination, PackFormat format);

    ArchiveFile(ArchiveFile&&) noexcept = default;
    ArchiveFile& operator=(ArchiveFile&&) = delete;

    // The archive's name, once finish() has given it one.
    const std::filesystem::path& path() const { return path_; }
    // Bytes written so far, buffered ones included.
    uint64_t position() const { return flushed_ + buffer_.size(); }

    Status write(std::span<const std::byte> bytes);
    // Overwrites bytes already written (below position()).
    Status write_at(uint64_t offset, std::span<const std::byte> bytes);
    // Flushes and syncs the file, then gives it the destination's name or,
    // when that is taken by then, the next free candidate name (linked or
    // moved there without replacing anything), syncs the folder and closes,
    // checking each step.
    Status finish();
    // The file's size after finish().
    uint64_t size() const { return flushed_; }
    // Closes if still open and unlinks whatever name the file has, unless
    // that name now leads to another file. Failures are ignored.
    void remove_created();

private:
    ArchiveFile(platform::File file, ArchiveName name, std::filesystem::path temporary, dev_t dev, ino_t ino)
        : file_(std::move(file)), name_(std::move(name)), temporary_(std::move(temporary)), dev_(dev), ino_(ino) {}
    Status flush();
    Status take_name();

    platform::File file_;
    ArchiveName name_;
    std::filesystem::path temporary_;  // empty while unnamed
    std::filesystem::path path_;       // the archive's name once given
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    uint64_t flushed_ = 0;
    platform::SyncAhead sync_ahead_;  // so the sync at the end has only the tail left
    std::vector<std::byte> buffer_;
};

}  // namespace vantrel
