#include "core/archive/codecs/decode_ahead.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vantrel {
namespace {

// What all units in flight may hold together.
constexpr size_t in_flight_budget = size_t{512} << 20;

// Recycled buffers kept: the next unit queued takes one at once.
constexpr size_t spare_buffers = 2;

enum class UnitState { Queued, Running, Done };

struct Slot {
    UnitState state = UnitState::Queued;
    std::optional<std::vector<std::byte>> output;
};

}  // namespace

struct DecodeAhead::State {
    DecodeUnit decode;
    uint64_t count = 0;
    size_t window = 0;
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable done;
    std::deque<Slot> slots;  // units next_take onwards, up to next_submit
    uint64_t next_take = 0;
    uint64_t next_submit = 0;
    std::vector<std::vector<std::byte>> spare;  // recycled buffers

    tbb::task_group group;

    Slot& slot(uint64_t index) { return slots[static_cast<size_t>(index - next_take)]; }

    // Library failures (an allocation, a thrown error) give the unit back
    // undecoded: the reader's own decode then meets and reports them.
    std::optional<std::vector<std::byte>> decode_unit(uint64_t index) {
        if (stop.load(std::memory_order_relaxed)) return std::nullopt;
        std::vector<std::byte> out;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                out = std::move(spare.back());
                spare.pop_back();
            }
        }
        try {
            if (decode(index, unit_limit, stop, out)) return out;
        } catch (...) {
        }
        return std::nullopt;
    }

    void run(uint64_t index) {
        {
            std::lock_guard lock(mutex);
            // The reader may have decoded the unit itself and gone past it.
            if (index < next_take) return;
            Slot& s = slot(index);
            if (s.state != UnitState::Queued) return;
            s.state = UnitState::Running;
        }
        std::optional<std::vector<std::byte>> output = decode_unit(index);
        std::lock_guard lock(mutex);
        Slot& s = slot(index);
        s.output = std::move(output);
        s.state = UnitState::Done;
        done.notify_all();
    }

    // Queues units until the window is full; called by the reader only.
    void top_up() {
        std::vector<uint64_t> queued;
        {
            std::lock_guard lock(mutex);
            while (next_submit < count && next_submit - next_take < window) {
                slots.emplace_back();
                queued.push_back(next_submit++);
            }
        }
        for (uint64_t index : queued) group.run([this, index] { run(index); });
    }
};

size_t DecodeAhead::window_for(unsigned processors) {
    size_t by_memory = in_flight_budget / unit_limit;
    return std::clamp<size_t>(size_t{2} * processors, 2, std::max<size_t>(by_memory, 2));
}

DecodeAhead::DecodeAhead(uint64_t count, DecodeUnit decode) : state_(std::make_unique<State>()) {
    state_->decode = std::move(decode);
    state_->count = count;
    state_->window = window_for(static_cast<unsigned>(std::max(1, tbb::this_task_arena::max_concurrency())));
    state_->top_up();
}

DecodeAhead::~DecodeAhead() {
    state_->stop.store(true);
    state_->group.wait();
}

std::optional<std::vector<std::byte>> DecodeAhead::take() {
    State& s = *state_;
    if (s.next_take >= s.count) return std::nullopt;
    std::optional<std::vector<std::byte>> output;
    {
        std::unique_lock lock(s.mutex);
        Slot& front = s.slots.front();
        if (front.state == UnitState::Queued) {
            front.state = UnitState::Running;
            lock.unlock();
            output = s.decode_unit(s.next_take);
            lock.lock();
        } else {
            s.done.wait(lock, [&] { return s.slots.front().state == UnitState::Done; });
            output = std::move(s.slots.front().output);
        }
        s.slots.pop_front();
        ++s.next_take;
    }
    s.top_up();
    return output;
}

void DecodeAhead::extend(uint64_t count) {
    if (count <= state_->count) return;
    state_->count = count;
    state_->top_up();
}

size_t DecodeAhead::window() const { return state_->window; }

void DecodeAhead::recycle(std::vector<std::byte> buffer) {
    std::lock_guard lock(state_->mutex);
    if (state_->spare.size() < spare_buffers) state_->spare.push_back(std::move(buffer));
}

}  // namespace vantrel
