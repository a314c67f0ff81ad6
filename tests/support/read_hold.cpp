#include "support/read_hold.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::testing {
namespace {

// The descriptor is closed before the answer, which names the event by its
// number alone: the program checks, once a read returns, that no other
// process has the archive open, and this one would otherwise still have.
void allow(int group, int fd) {
    ::close(fd);
    const fanotify_response response{fd, FAN_ALLOW};
    (void)!::write(group, &response, sizeof response);
}

}  // namespace

std::unique_ptr<ReadHold> ReadHold::watch(const std::filesystem::path& file, std::string& why) {
    const int group = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (group < 0) {
        why = std::string("no fanotify permission marks here: ") + std::strerror(errno);
        return nullptr;
    }
    if (::fanotify_mark(group, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, file.c_str()) != 0) {
        why = "cannot watch the reads of " + file.string() + ": " + std::strerror(errno);
        ::close(group);
        return nullptr;
    }
    return std::unique_ptr<ReadHold>(new ReadHold(group));
}

ReadHold::ReadHold(int group) : group_(group), answerer_([this] { answer_reads(); }) {}

ReadHold::~ReadHold() { end(); }

void ReadHold::end() {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
    }
    answerer_.join();
    release();
    // Closing the group lets through every read still waiting for an answer.
    ::close(group_);
}

void ReadHold::answer_reads() {
    // One event at a time, so that no descriptor of a read not yet answered
    // stays open in this process while another is answered.
    fanotify_event_metadata event{};
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
        }
        pollfd ready{group_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        const ssize_t length = ::read(group_, &event, sizeof event);
        if (length <= 0 || !FAN_EVENT_OK(&event, length)) continue;
        std::lock_guard lock(mutex_);
        if (!held_.empty() || (reached_ && reached_())) {
            held_.push_back(event.fd);
            changed_.notify_all();
        } else {
            allow(group_, event.fd);
        }
    }
}

void ReadHold::hold_when(std::function<bool()> reached) {
    std::lock_guard lock(mutex_);
    reached_ = std::move(reached);
}

bool ReadHold::held_within(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return !held_.empty(); });
}

void ReadHold::release_one() {
    std::lock_guard lock(mutex_);
    if (held_.empty()) return;
    allow(group_, held_.front());
    held_.erase(held_.begin());
}

void ReadHold::release() {
    std::lock_guard lock(mutex_);
    reached_ = nullptr;
    for (const int fd : held_) allow(group_, fd);
    held_.clear();
}

}  // namespace vantrel::testing
