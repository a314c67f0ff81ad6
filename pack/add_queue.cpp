#include "pack/add_queue.h"

#include "core/shown_text.h"
#include "pack/add_queue_records.h"
#include "pack/counting_reader.h"
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace vantrel {
namespace {

constexpr const char* queue_file = "queue.txt";
constexpr const char* lock_file = "leader.lock";
constexpr const char* waiting_file = "waiting.lock";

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

Status lock(const Fd& fd, int how = LOCK_EX) {
    while (::flock(fd.get(), how) != 0)
        if (errno != EINTR) return io_error(errno);
    return ok_status();
}

// False when another process holds a conflicting flock.
Result<bool> try_lock(const Fd& fd, int how = LOCK_EX) {
    while (::flock(fd.get(), how | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) return io_error(errno);
    }
    return true;
}

Result<Fd> open_lock_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return io_error_context(errno, fmt::format("opening {}", path_text(path)));
    return fd;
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
        Fd fd(VT_TRY_CONTEXT(platform::File::open_regular(path, flags | O_NOFOLLOW, 0600),
                             fmt::format("opening {}", path_text(path)))
                  .release());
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

bool is_unlinked(const Fd& fd) {
    struct stat st {};
    return ::fstat(fd.get(), &st) == 0 && st.st_nlink == 0;
}

Result<std::string> read_all(const Fd& fd) {
    std::string text;
    char buffer[8192];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd.get(), buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(errno);
        }
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

bool same_file(const Fd& fd, const std::filesystem::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// What a leader's gathering ended with: the records, or nothing when its
// lock was taken over because it hung.
struct Gathered {
    std::string records;
    bool taken_over = false;
};

// Waits until the queue stops growing, then takes it. leader.lock is given up
// before the queue leaves its name, so a process that queues after that
// finds the lock free and leads the next round itself.
Result<Gathered> gather(const std::filesystem::path& folder, Fd& leader) {
    const auto queue = folder / queue_file;
    for (uint64_t previous = 0;;) {
        std::this_thread::sleep_for(add_queue_round);
        const uint64_t size = queue_size(queue);
        if (size == previous) break;
        previous = size;
    }
    if (!same_file(leader, folder / lock_file)) return Gathered{.records = {}, .taken_over = true};
    Fd fd = VT_TRY(open_locked_queue(queue, O_RDONLY));
    // Again under the queue's flock, which a process taking over holds.
    if (!same_file(leader, folder / lock_file)) return Gathered{.records = {}, .taken_over = true};
    auto records = VT_TRY(read_all(fd));
    leader.reset();
    ::unlink(queue.c_str());
    return Gathered{.records = std::move(records)};
}

// A queue that has not changed for longer than any gathering waits belongs
// to a leader that hangs.
bool queue_is_old(const Fd& queue) {
    struct stat st {};
    if (::fstat(queue.get(), &st) != 0 || st.st_size == 0) return false;
    const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                               std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    return std::chrono::system_clock::now() - changed > add_queue_gathering_window;
}

// Takes the records of a hanging leader's queue (held under its flock) and
// removes both names, so that leader finds its lock replaced and gathers
// nothing. The records go on to the next round with whoever took them.
Result<std::string> take_over(const std::filesystem::path& folder, const Fd& queue) {
    auto records = VT_TRY(read_all(queue));
    ::unlink((folder / lock_file).c_str());
    ::unlink((folder / queue_file).c_str());
    return records;
}

// How a follower's wait ended.
struct Waited {
    enum class End { Taken, Leads, TookOver } end;
    std::string records;  // TookOver: the hanging leader's queue
};

// A follower looks, under the queue's flock, whether a leader took its
// paths (the queue it wrote to lost its name), whether the leader ended
// before that (its lock is free: this process leads), or whether it hangs.
// Returns with the queue locked.
Result<Waited> wait_as_follower(const std::filesystem::path& folder, const Fd& queue, Fd& leader) {
    for (;;) {
        ::flock(queue.get(), LOCK_UN);
        std::this_thread::sleep_for(add_queue_follower_look);
        VT_TRY(lock(queue));
        if (is_unlinked(queue)) return Waited{Waited::End::Taken, {}};
        // The lock's name and the queue's go together, so this is the lock of this queue.
        if (VT_TRY(try_lock(leader))) return Waited{Waited::End::Leads, {}};
        if (queue_is_old(queue)) return Waited{Waited::End::TookOver, VT_TRY(take_over(folder, queue))};
    }
}

// One round of joining: the turn, or nothing when `records` (this process's
// and any it took over) go on to the next round.
Result<std::optional<AddQueueTurn>> join_round(const std::filesystem::path& folder, const Fd& waiting,
                                               std::string& records, const std::vector<std::filesystem::path>& paths,
                                               const AddQueueLeadHook& on_lead) {
    using Turn = std::optional<AddQueueTurn>;
    // The leader is chosen under the queue's flock, so a queue found
    // without one is never a round that is still gathering.
    Fd queue = VT_TRY(open_locked_queue(folder / queue_file, O_RDWR | O_CREAT | O_APPEND));
    Fd leader = VT_TRY(open_lock_file(folder / lock_file));
    const bool leads = VT_TRY(try_lock(leader));
    if (!leads && queue_is_old(queue)) {
        records = VT_TRY(take_over(folder, queue)) + records;
        return Turn();
    }
    if (leads) {
        // Records that no follower waits for are what adds that died left
        // behind: they must not reach an unrelated archive.
        if (VT_TRY(try_lock(waiting)) && ::ftruncate(queue.get(), 0) != 0) return io_error(errno);
        ::flock(waiting.get(), LOCK_UN);
    } else {
        VT_TRY(lock(waiting, LOCK_SH));
    }
    VT_TRY(write_all(queue, records));
    if (!leads) {
        Waited waited = VT_TRY(wait_as_follower(folder, queue, leader));
        if (waited.end == Waited::End::Taken) return Turn(AddQueueTurn{});
        if (waited.end == Waited::End::TookOver) {
            records = std::move(waited.records);
            return Turn();
        }
        ::flock(waiting.get(), LOCK_UN);
    }
    queue.reset();
    if (on_lead) on_lead();
    Gathered gathered = VT_TRY(gather(folder, leader));
    if (gathered.taken_over)
        return Turn(AddQueueTurn{.role = AddQueueTurn::Role::TakenOver, .paths = add_queue_paths(add_queue_records(paths))});
    auto all = add_queue_paths(gathered.records);
    if (all.empty()) return Turn(AddQueueTurn{});
    return Turn(AddQueueTurn{.role = AddQueueTurn::Role::Leads, .paths = std::move(all)});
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

Result<AddQueueTurn> join_add_queue(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& paths,
                                    const AddQueueLeadHook& on_lead) {
    const std::string own = add_queue_records(paths);
    std::string records = own;
    Fd waiting = VT_TRY(open_lock_file(folder / waiting_file));
    for (;;) {
        auto turn = join_round(folder, waiting, records, paths, on_lead);
        // Paths taken over from a hanging leader are this process's to show
        // when the queue fails it after that.
        if (!turn && records != own)
            return AddQueueTurn{.role = AddQueueTurn::Role::Leads, .paths = add_queue_paths(records)};
        if (!turn) return std::move(turn).error();
        if (*turn) return std::move(**turn);
    }
}

AddQueueTurn run_add_queue(const std::vector<std::filesystem::path>& paths) {
    auto folder = add_queue_folder();
    auto joined = folder ? join_add_queue(*folder, paths) : Result<AddQueueTurn>(std::move(folder).error());
    if (joined) return std::move(joined).value();
    // The queue only merges windows: without it this process adds its own paths.
    std::fprintf(stderr, "vantrel: the add queue cannot be used: %s\n", joined.error().full_text().c_str());
    auto own = add_queue_paths(add_queue_records(paths));
    if (own.empty()) return AddQueueTurn{};
    return AddQueueTurn{.role = AddQueueTurn::Role::Leads, .paths = std::move(own)};
}

}  // namespace vantrel
