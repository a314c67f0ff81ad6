#include "core/archive/codecs/decode_ahead.h"

#include "core/archive/codecs/ahead_memory.h"
#include "core/archive/codecs/unit_buffers.h"
#include "core/out_of_memory.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vantrel {
namespace {

// Recycled buffers kept: the next unit queued takes one at once.
constexpr size_t spare_buffers = 2;

// The least room a unit of unknown size is given once outputs are known: small
// units differ by more than a margin over the largest, and one that outgrows
// its room is decoded by the reader instead.
constexpr size_t small_unit_room = size_t{4} << 20;

enum class UnitState { Queued, Running, Done };

// Room for every unit a window of `window` lets be in flight, so that each
// thread has a unit to decode into; only the machine's share of memory cuts it.
size_t budget_of(size_t window, size_t unit_room) {
    const uint64_t wanted = uint64_t{window} * std::max<size_t>(unit_room, 1);
    return static_cast<size_t>(std::min(wanted, ahead_memory_cap()));
}

struct Slot {
    UnitState state = UnitState::Queued;
    size_t room = 0;  // counted against the budget: the unit's limit, then what its output holds
    bool sized = false;  // the layout told the unit's size
    std::optional<std::vector<std::byte>> output;
};

}  // namespace

struct DecodeAhead::State {
    DecodeUnit decode;
    UnitSize size;
    unsigned processors = 1;
    size_t min_window = 0;
    size_t max_window = 0;
    std::atomic<bool> stop{false};

    std::mutex mutex;
    std::condition_variable done;
    uint64_t count = 0;
    std::deque<Slot> slots;  // units next_take onwards, up to next_submit
    uint64_t next_take = 0;
    uint64_t next_submit = 0;
    size_t reserved = 0;  // the room of every slot
    size_t recent = 0;    // the largest output of late units, fading; 0 while none is known
    std::vector<std::vector<std::byte>> spare;  // recycled buffers

    tbb::task_group group;

    Slot& slot(uint64_t index) { return slots[static_cast<size_t>(index - next_take)]; }

    // The room a unit of unknown size gets: all a unit may hold until outputs
    // are known, then a margin over the late ones.
    size_t unknown_room() const {
        if (recent == 0) return unit_limit;
        return std::clamp(recent + recent / 4, small_unit_room, unit_limit);
    }

    Slot slot_for(uint64_t index) const {
        Slot s;
        if (size) {
            if (std::optional<uint64_t> known = size(index)) {
                s.room = static_cast<size_t>(std::min<uint64_t>(*known, unit_limit));
                s.sized = true;
                return s;
            }
        }
        s.room = unknown_room();
        return s;
    }

    size_t budget(size_t room) const { return budget_of(max_window, room); }

    size_t window_now() const {
        // Units the layout sizes get just their room, about what the late ones held.
        const size_t room = std::max<size_t>(size && recent > 0 ? std::min(recent + recent / 4, unit_limit) : unknown_room(), 1);
        return std::clamp(budget(room) / room, min_window, max_window);
    }

    // Library failures (an allocation, a thrown error) give the unit back
    // undecoded: the reader's own decode then meets and reports them.
    std::optional<std::vector<std::byte>> decode_unit(uint64_t index, size_t limit) {
        if (stop.load(std::memory_order_relaxed)) return std::nullopt;
        std::vector<std::byte> out;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                out = std::move(spare.back());
                spare.pop_back();
            }
        }
        // A buffer far beyond the unit's room would hold memory the budget does not count.
        if (out.capacity() > limit + limit / 2 + 1) out = {};
        try {
            allocation_fault_point();
            if (decode(index, limit, stop, out)) return out;
        } catch (...) {
        }
        return std::nullopt;
    }

    // Records a decoded (or failed) unit; under the lock.
    void finish(Slot& s, std::optional<std::vector<std::byte>> output) {
        reserved -= s.room;
        s.room = output ? output->capacity() : 0;
        reserved += s.room;
        // A failure may be a unit beyond its room: later ones get the whole
        // limit again until outputs are known.
        recent = output ? std::max(output->size(), recent - recent / 8) : 0;
        // Units not started yet take the room that outputs now suggest.
        for (Slot& queued : slots) {
            if (queued.state != UnitState::Queued || queued.sized) continue;
            reserved -= queued.room;
            queued.room = unknown_room();
            reserved += queued.room;
        }
        s.output = std::move(output);
        s.state = UnitState::Done;
        done.notify_all();
    }

    // Each task decodes the first unit still queued, so units are decoded in
    // stream order whichever thread queued them.
    void run() {
        uint64_t index = 0;
        size_t limit = 0;
        {
            std::lock_guard lock(mutex);
            if (stop.load(std::memory_order_relaxed)) return;
            auto queued = std::find_if(slots.begin(), slots.end(),
                                       [](const Slot& s) { return s.state == UnitState::Queued; });
            // The reader may have decoded it itself.
            if (queued == slots.end()) return;
            queued->state = UnitState::Running;
            index = next_take + static_cast<uint64_t>(queued - slots.begin());
            limit = queued->room;
        }
        std::optional<std::vector<std::byte>> output = decode_unit(index, limit);
        {
            // The reader never drops a running unit, so its slot is still there.
            std::lock_guard lock(mutex);
            finish(slot(index), std::move(output));
        }
        // An output below its unit's room leaves room for more.
        top_up();
    }

    // Queues units while the budget and the window allow.
    void top_up() {
        size_t queued = 0;
        {
            std::lock_guard lock(mutex);
            while (!stop.load(std::memory_order_relaxed) && next_submit < count) {
                size_t in_flight = static_cast<size_t>(next_submit - next_take);
                if (in_flight >= max_window) break;
                Slot next = slot_for(next_submit);
                // Units of unknown size take rooms that follow the outputs seen: judged at their mean.
                const size_t mean_room = (reserved + next.room + in_flight) / (in_flight + 1);
                if (in_flight >= min_window && reserved + next.room > budget(mean_room)) break;
                reserved += next.room;
                slots.push_back(std::move(next));
                ++next_submit;
                ++queued;
            }
        }
        for (size_t i = 0; i < queued; ++i) group.run([this] { run(); });
        // A reader waiting for a unit may decode one of these meanwhile.
        if (queued > 0 && processors <= 2) done.notify_all();
    }
};

size_t DecodeAhead::in_flight_budget(size_t unit_room, unsigned processors, unsigned waiting) {
    return budget_of(max_window_for(processors, waiting), unit_room);
}

size_t DecodeAhead::min_window_for(unsigned processors) {
    const size_t fit = static_cast<size_t>(ahead_memory_cap() / unit_limit);
    return std::clamp<size_t>(size_t{2} * processors, 2, std::max<size_t>(2, fit));
}

size_t DecodeAhead::max_window_for(unsigned processors, unsigned waiting) {
    // A unit waiting behind each one being decoded, so that no thread waits
    // for the reader to take one; more only ride over a late unit.
    return std::max(min_window_for(processors), size_t{waiting + 1} * processors + 2);
}

DecodeAhead::DecodeAhead(uint64_t count, DecodeUnit decode, UnitSize size, unsigned waiting) : state_(std::make_unique<State>()) {
    keep_unit_buffers_mapped();
    auto processors = static_cast<unsigned>(std::max(1, tbb::this_task_arena::max_concurrency()));
    state_->processors = processors;
    state_->decode = std::move(decode);
    state_->size = std::move(size);
    state_->count = count;
    state_->min_window = min_window_for(processors);
    state_->max_window = max_window_for(processors, waiting);
    state_->top_up();
}

DecodeAhead::~DecodeAhead() {
    state_->stop.store(true);
    state_->group.wait();
}

std::optional<std::vector<std::byte>> DecodeAhead::take() {
    State& s = *state_;
    std::optional<std::vector<std::byte>> output;
    {
        std::unique_lock lock(s.mutex);
        if (s.next_take >= s.count) return std::nullopt;
        // The unit waited for, else, on two processors, a later one no thread
        // has taken: the pool has one thread there, and while it decodes the
        // next unit the reader decodes another instead of leaving the second
        // processor idle. With more, the reader waits: it also finds the units
        // and hands their bytes on, which the pool's threads wait for.
        const bool help = s.processors <= 2;
        while (s.slots.front().state != UnitState::Done) {
            auto queued = std::find_if(s.slots.begin(), s.slots.end(),
                                       [](const Slot& slot) { return slot.state == UnitState::Queued; });
            if (!help && queued != s.slots.begin()) queued = s.slots.end();
            if (queued == s.slots.end()) {
                s.done.wait(lock, [&] {
                    return s.slots.front().state == UnitState::Done ||
                           (help && std::any_of(s.slots.begin(), s.slots.end(),
                                                [](const Slot& slot) { return slot.state == UnitState::Queued; }));
                });
                continue;
            }
            queued->state = UnitState::Running;
            const uint64_t index = s.next_take + static_cast<uint64_t>(queued - s.slots.begin());
            const size_t limit = queued->room;
            lock.unlock();
            std::optional<std::vector<std::byte>> decoded = s.decode_unit(index, limit);
            lock.lock();
            s.finish(s.slot(index), std::move(decoded));
        }
        output = std::move(s.slots.front().output);
        s.reserved -= s.slots.front().room;
        s.slots.pop_front();
        ++s.next_take;
    }
    s.top_up();
    return output;
}

void DecodeAhead::extend(uint64_t count) {
    {
        std::lock_guard lock(state_->mutex);
        if (count <= state_->count) return;
        state_->count = count;
    }
    state_->top_up();
}

size_t DecodeAhead::window() const {
    std::lock_guard lock(state_->mutex);
    return state_->window_now();
}

size_t DecodeAhead::in_flight() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<size_t>(state_->next_submit - state_->next_take);
}

void DecodeAhead::recycle(std::vector<std::byte> buffer) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->spare.size() < spare_buffers) {
            state_->spare.push_back(std::move(buffer));
            return;
        }
    }
    // Unmapping tens of MiB costs about as much as decoding into them: the
    // pool does it, not the reader.
    auto unwanted = std::make_shared<std::vector<std::byte>>(std::move(buffer));
    state_->group.run([unwanted] { unwanted->clear(); unwanted->shrink_to_fit(); });
}

}  // namespace vantrel
