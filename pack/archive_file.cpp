/*
 * Appends go through a small buffer into a file that has no archive name yet, and sync_ahead_
 * learns how far the file reaches after each append that gets there. Whether temporary_ is empty
 * records how create_new opened the file, and take_name and remove_created act on that. A caller
 * writes, may patch earlier bytes with write_at, then calls finish once; remove_created undoes the
 * file at whatever stage it has reached.
 */
#include "pack/archive_file.h"

#include "platform/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <limits>
#include <utility>

namespace vantrel {
namespace {

constexpr size_t output_buffer_size = 8192;

// The file system cannot make unnamed files (or not in this folder).
bool refuses_unnamed(const EngineError& error) {
    // Only these codes lead to the hidden-name fallback; others, such as a full disk, reach the
    // caller.
    const int code = error.sys_code();
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

constexpr int temporary_attempts = 1000;

Result<platform::File> create_temporary(const std::filesystem::path& folder, std::filesystem::path& temporary) {
    for (int n = 0; n < temporary_attempts; ++n) {
        temporary = folder / fmt::format(".vantrel-add-{}-{}", ::getpid(), n);
        auto file = platform::File::create_new(temporary);
        if (file || !file.error().is_io(IoKind::AlreadyExists)) return file;
    }
    return io_error(EEXIST);
}

}  // namespace

ArchiveName ArchiveName::of(const std::filesystem::path& destination, PackFormat format) {
    ArchiveName name;
    name.folder = destination.parent_path();
    std::string file = destination.filename().native();
    const std::string suffix = "." + std::string(pack_extension(format));
    // The strict size test keeps the stem from being empty: with the extension zip, "a.zip" splits
    // into "a" and "zip", while ".zip" stays whole as the stem.
    if (file.size() > suffix.size() && file.ends_with(suffix)) {
        name.stem = file.substr(0, file.size() - suffix.size());
        name.extension = pack_extension(format);
    } else {
        name.stem = std::move(file);
    }
    return name;
}

std::filesystem::path ArchiveName::candidate(int n) const {
    std::string file = n < 2 ? stem : fmt::format("{} ({})", stem, n);
    if (!extension.empty()) file += "." + extension;
    return folder / file;
}

std::filesystem::path unique_archive_path(const std::filesystem::path& folder, std::string_view name,
                                          std::string_view extension) {
    ArchiveName archive{folder, std::string(name), std::string(extension)};
    struct stat st {};
    for (int n = 1;; ++n) {
        auto path = archive.candidate(n);
        if (::lstat(path.c_str(), &st) != 0 || n == std::numeric_limits<int>::max()) return path;
    }
}

Result<ArchiveFile> ArchiveFile::create_new(const std::filesystem::path& destination, PackFormat format) {
    ArchiveName name = ArchiveName::of(destination, format);
    std::filesystem::path temporary;
    auto file = platform::File::create_linkable_unnamed_in(name.folder, 0666);
    if (!file && refuses_unnamed(file.error())) file = create_temporary(name.folder, temporary);
    if (!file) return std::move(file).error();
    auto st = file->stat();
    if (!st) {
        // No ArchiveFile exists yet to clean up, so a hidden file is unlinked here by hand.
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return std::move(st).error();
    }
    ArchiveFile archive(std::move(*file), std::move(name), std::move(temporary), st->st_dev, st->st_ino);
    archive.buffer_.reserve(output_buffer_size);
    return archive;
}

Status ArchiveFile::take_name() {
    for (int n = 1; n < std::numeric_limits<int>::max(); ++n) {
        std::filesystem::path candidate = name_.candidate(n);
        // The attempt is itself the check for a free name, so no other process can slip in
        // between: with "a.zip" taken, the next try is "a (2).zip".
        Status named = temporary_.empty() ? file_.link_to(candidate) : platform::move_noreplace(temporary_, candidate);
        if (named) {
            path_ = std::move(candidate);
            temporary_.clear();
            return ok_status();
        }
        if (!named.error().is_io(IoKind::AlreadyExists)) return named;
    }
    return io_error(EEXIST);
}

Status ArchiveFile::flush() {
    if (buffer_.empty()) return ok_status();
    VT_TRY(file_.write_all_at(flushed_, buffer_));
    flushed_ += buffer_.size();
    buffer_.clear();
    sync_ahead_.written_up_to(file_, flushed_);
    return ok_status();
}

Status ArchiveFile::write(std::span<const std::byte> bytes) {
    if (!file_.is_open()) return io_error(EBADF);
    if (buffer_.size() + bytes.size() > output_buffer_size) {
        // Buffered bytes go out first to keep the order. With 8000 buffered, 500 more flush the
        // 8000 and are then buffered themselves; a span of 8192 or more goes straight to the file.
        VT_TRY(flush());
        if (bytes.size() >= output_buffer_size) {
            VT_TRY(file_.write_all_at(flushed_, bytes));
            flushed_ += bytes.size();
            sync_ahead_.written_up_to(file_, flushed_);
            return ok_status();
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return ok_status();
}

Status ArchiveFile::write_at(uint64_t offset, std::span<const std::byte> bytes) {
    if (!file_.is_open()) return io_error(EBADF);
    if (offset + bytes.size() > position()) return error_msg_static("a write back past the end of the archive");
    // The range may still lie in the buffer, and a later flush would put the old bytes over the
    // new ones. The write itself leaves flushed_ alone, since it appends nothing.
    VT_TRY(flush());
    return file_.write_all_at(offset, bytes);
}

Status ArchiveFile::finish() {
    if (!file_.is_open()) return io_error(EBADF);
    VT_TRY(flush());
    // The data is synced before the file gets its name and the folder after, so a crash does not
    // leave the name on incomplete contents.
    VT_TRY(sync_ahead_.finish());
    VT_TRY(file_.sync());
    VT_TRY(take_name());
    VT_TRY(platform::sync_parent(path_));
    return file_.close();
}

void ArchiveFile::remove_created() {
    sync_ahead_.abandon();
    if (file_.is_open()) (void)file_.close();
    const std::filesystem::path& named = path_.empty() ? temporary_ : path_;
    if (named.empty()) return;  // an unnamed file went with its descriptor
    struct stat st {};
    // Linking and renaming keep the inode, so the pair recorded at creation identifies the file
    // under either name.
    if (::lstat(named.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(named.c_str());
}

}  // namespace vantrel
