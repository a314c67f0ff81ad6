/*
 * Passes messages between threads through one locked queue that both ends share. A sender waits
 * while it is full and a receiver while it is empty, and destroying the last sender or the
 * receiver wakes the other side, so neither waits for a peer that is gone.
 */
#include "core/archive/rar/rar_channel.h"

namespace vantrel {

class RarChannelState {
public:
    std::mutex mutex;
    // One condition serves both directions, hence notify_all at each change.
    std::condition_variable changed;
    std::deque<RarChunk> queue;
    size_t senders = 0;
    bool receiver_alive = true;
};

RarSender::RarSender(std::shared_ptr<RarChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

// Delegates so that the copy is counted as a sender too.
RarSender::RarSender(const RarSender& other) : RarSender(other.state_) {}

RarSender::~RarSender() {
    // Moving empties the source, which must then not lower the count.
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
    state_->changed.notify_all();
}

bool RarSender::send(RarChunk chunk) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->receiver_alive || state_->queue.size() < rar_channel_capacity; });
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(chunk));
    state_->changed.notify_all();
    return true;
}

RarReceiver::RarReceiver(std::shared_ptr<RarChannelState> state) : state_(std::move(state)) {}

RarReceiver::~RarReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
    state_->changed.notify_all();
}

std::optional<RarChunk> RarReceiver::receive() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    // Empty here means that the last sender has gone; messages it left behind are delivered first.
    if (state_->queue.empty()) return std::nullopt;
    RarChunk chunk = std::move(state_->queue.front());
    state_->queue.pop_front();
    state_->changed.notify_all();
    return chunk;
}

RarChannel make_rar_channel() {
    auto state = std::make_shared<RarChannelState>();
    // The sender is counted at once, so an early receive waits instead of reporting the end.
    return RarChannel{RarSender(state), RarReceiver(state)};
}

}  // namespace vantrel
