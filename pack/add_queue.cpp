#include "pack/add_queue.h"

#include "pack/add_queue_records.h"
#include "pack/counting_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <thread>
#include <utility>

namespace vantrel {
namespace {

constexpr const char* queue_file = "queue.txt";
constexpr const char* lock_file = "leader.lock";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closing the descriptor also releases its flock.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

Status lock(const Fd& fd) {
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) return io_error(errno);
    return ok_status();
}

Status write_all(const Fd& fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ok_status();
}

// The queue file opened and locked, never one a leader has already taken away.
Result<Fd> open_locked_queue(const std::filesystem::path& path, int flags) {
    for (;;) {
        Fd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return io_error_context(errno, fmt::format("opening {}", path_text(path)));
        VT_TRY(lock(fd));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return io_error(errno);
        if (st.st_nlink > 0) return fd;
    }
}

uint64_t queue_size(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

Result<std::string> read_all(const Fd& fd) {
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

bool same_file(const Fd& fd, const std::filesystem::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Waits until the queue stops growing, then takes it. leader.lock is given up
// before the queue leaves its name, so a process that queues after that
// finds the lock free and leads the next round itself. A leader whose lock
// was taken away as stale (it slept past the gathering window) takes nothing.
Result<std::string> collect(const std::filesystem::path& folder, Fd& leader) {
    const auto queue = folder / queue_file;
    for (uint64_t previous = 0;;) {
        std::this_thread::sleep_for(add_queue_round);
        const uint64_t size = queue_size(queue);
        if (size == previous) break;
        previous = size;
    }
    if (!same_file(leader, folder / lock_file)) return std::string();
    Fd fd = VT_TRY(open_locked_queue(queue, O_RDONLY));
    // Again under the queue's flock, which a replacing process holds.
    if (!same_file(leader, folder / lock_file)) return std::string();
    auto records = read_all(fd);
    leader.reset();
    ::unlink(queue.c_str());
    return records;
}

// A queue that no leader gathers is what an add that died left behind; one
// that has not changed for longer than any gathering waits belongs to a
// leader that hangs. Neither may reach a new archive.
bool queue_is_old(const Fd& queue) {
    struct stat st {};
    if (::fstat(queue.get(), &st) != 0 || st.st_size == 0) return false;
    const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                               std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    return std::chrono::system_clock::now() - changed > add_queue_gathering_window;
}

}  // namespace

Result<std::filesystem::path> add_queue_folder() {
    std::filesystem::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        folder = std::filesystem::path(runtime) / "vantrel-add";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / fmt::format("vantrel-add-{}", ::getuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return io_error_context(errno, fmt::format("creating {}", path_text(folder)));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return io_error_context(errno, fmt::format("reading {}", path_text(folder)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return format_error("{} is not a private folder of this user", path_text(folder));
    return folder;
}

Result<std::optional<std::vector<std::filesystem::path>>> join_add_queue(const std::filesystem::path& folder,
                                                                       const std::vector<std::filesystem::path>& paths) {
    const auto queue_path = folder / queue_file;
    const auto lock_path = folder / lock_file;
    for (;;) {
        // The leader is chosen under the queue's flock, so a queue found
        // without one is never a round that is still gathering.
        Fd queue = VT_TRY(open_locked_queue(queue_path, O_WRONLY | O_CREAT | O_APPEND));
        Fd leader(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!leader) return io_error_context(errno, fmt::format("opening {}", path_text(lock_path)));
        const bool leads = ::flock(leader.get(), LOCK_EX | LOCK_NB) == 0;
        if (!leads && errno != EWOULDBLOCK) return io_error(errno);
        if (!leads && queue_is_old(queue)) {
            // Both names go, so the hanging leader finds its lock replaced and takes nothing.
            ::unlink(lock_path.c_str());
            ::unlink(queue_path.c_str());
            continue;
        }
        if (leads && ::ftruncate(queue.get(), 0) != 0) return io_error(errno);
        VT_TRY(write_all(queue, add_queue_records(paths)));
        if (!leads) return std::optional<std::vector<std::filesystem::path>>();
        queue.reset();
        const std::string records = VT_TRY(collect(folder, leader));
        auto gathered = add_queue_paths(records);
        if (gathered.empty()) return std::optional<std::vector<std::filesystem::path>>();
        return std::optional(std::move(gathered));
    }
}

std::optional<std::vector<std::filesystem::path>> run_add_queue(const std::vector<std::filesystem::path>& paths) {
    auto folder = add_queue_folder();
    auto joined = folder ? join_add_queue(*folder, paths) : Result<std::optional<std::vector<std::filesystem::path>>>(std::move(folder).error());
    if (joined) return std::move(joined).value();
    // The queue only merges windows: without it this process adds its own paths.
    std::fprintf(stderr, "vantrel: the add queue cannot be used: %s\n", joined.error().full_text().c_str());
    auto own = add_queue_paths(add_queue_records(paths));
    if (own.empty()) return std::nullopt;
    return own;
}

}  // namespace vantrel
