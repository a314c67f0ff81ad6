// A one-answer channel from the UI thread to a waiting worker. The sender is
// move-only; dropping it unanswered wakes the receiver with none, so a worker
// never waits for an answer that cannot come.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantrel::gui::jobs {

namespace detail {

template <typename T>
struct ReplyState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool closed = false;

    void close(std::optional<T> answer) {
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            value = std::move(answer);
            closed = true;
        }
        changed.notify_all();
    }
};

}  // namespace detail

template <typename T>
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept {
        if (this != &other) {
            drop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender() { drop(); }

    // At most once; later answers and the drop are ignored.
    void send(std::optional<T> answer) {
        if (state_) state_->close(std::move(answer));
        state_.reset();
    }

private:
    void drop() {
        if (state_) state_->close(std::nullopt);
        state_.reset();
    }

    std::shared_ptr<detail::ReplyState<T>> state_;
};

template <typename T>
class ReplyReceiver {
public:
    explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

    // Blocks until the answer, or none once the sender is gone.
    std::optional<T> wait() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->closed; });
        return std::move(state_->value);
    }

private:
    std::shared_ptr<detail::ReplyState<T>> state_;
};

template <typename T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply_channel() {
    auto state = std::make_shared<detail::ReplyState<T>>();
    return {ReplySender<T>(state), ReplyReceiver<T>(state)};
}

}  // namespace vantrel::gui::jobs
