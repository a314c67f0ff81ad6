/*
 * Opens a source file and reads it in steps that check the stop flag first and add to the shared
 * progress after. The size and times taken from the descriptor at the open are the baseline for
 * telling later whether the file changed. A writer therefore reads all it stores first and calls
 * note_if_changed last.
 */
#include "pack/counting_reader.h"

#include "core/shown_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <utility>

namespace vantrel {
// The moved-from reader keeps -1, so only one of the two destructors closes the descriptor.
CountingReader::CountingReader(CountingReader&& other) noexcept
    : progress_(other.progress_),
      fd_(std::exchange(other.fd_, -1)),
      read_(other.read_),
      metadata_(other.metadata_),
      birth_(other.birth_) {}

CountingReader::~CountingReader() {
    if (fd_ >= 0) ::close(fd_);
}

Result<size_t> CountingReader::read(std::span<std::byte> out) {
    if (progress_.stop_requested()) return stopped();
    ssize_t n;
    do n = ::read(fd_, out.data(), out.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return io_error(errno);
    read_ += static_cast<uint64_t>(n);
    progress_.done += static_cast<uint64_t>(n);
    // The callback is given the coded count, not `done`, so a read no coder has caught up with
    // brings no call.
    progress_.report();
    return static_cast<size_t>(n);
}

Result<size_t> CountingReader::read_full(std::span<std::byte> out) {
    size_t got = 0;
    while (got < out.size()) {
        size_t n = VT_TRY(read(out.subspan(got)));
        if (n == 0) break;
        got += n;
    }
    return got;
}

bool CountingReader::changed_since_open() const {
    struct stat now {};
    // A file that can no longer be examined counts as changed.
    if (::fstat(fd_, &now) != 0) return true;
    return now.st_size != metadata_.st_size || now.st_mtim.tv_sec != metadata_.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != metadata_.st_mtim.tv_nsec;
}

void CountingReader::note_if_changed(const std::filesystem::path& source) const {
    // The byte count catches what the times may miss: 80 bytes read from a file that had 100 at
    // the open marks it as changed.
    if (read_ != static_cast<uint64_t>(metadata_.st_size) || changed_since_open()) progress_.changed.push_back(source);
}

Result<CountingReader> open_source_file(PackProgress& progress, const std::filesystem::path& path) {
    const std::string line = fmt::format("reading {}", path_text(path));
    // O_NONBLOCK keeps a FIFO swapped in after the walk from blocking the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return io_error_context(errno, line);
    // The reader owns the descriptor from here on, so each early return below closes it.
    CountingReader reader(progress, fd);
    if (::fstat(fd, &reader.metadata_) != 0) return io_error_context(errno, line);
    if (!S_ISREG(reader.metadata_.st_mode)) return error_context(error_msg_static("it is not a regular file"), line);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return io_error_context(errno, line);
    struct statx birth {};
    // A missing creation time is no error; birth_ just stays empty.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME))
        reader.birth_ = timespec{static_cast<time_t>(birth.stx_btime.tv_sec), static_cast<long>(birth.stx_btime.tv_nsec)};
    return reader;
}

}  // namespace vantrel
