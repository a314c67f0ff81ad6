// Decodes the independent units of a stream (xz blocks, zstd frames, bzip2
// blocks) ahead of the one reading them, on the shared thread pool, and hands
// their output over in stream order. The units in flight follow the workers
// (one being decoded and one waiting for each) and are bounded by the output
// they may hold together, so that small units (bzip2 blocks) keep every
// processor busy, large ones (xz blocks, zstd frames) still fit, and memory
// stays bounded whatever the archive's size and the number of cores.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

class DecodeAhead {
public:
    // The whole output of unit `index` into `out` (a recycled buffer of any
    // size and content), or false when it cannot be given whole: it fails to
    // decode, it would exceed `limit` bytes, or `stop` was set. The reader then
    // decodes that unit itself, so that a failure is reported where and as a
    // sequential decode reports it. `limit` is the unit's room: its size where
    // the layout tells it, else a margin over the late units' outputs.
    using DecodeUnit =
        std::function<bool(uint64_t index, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out)>;
    // The exact output size of unit `index` where the stream's layout tells
    // it, so that the unit is given just that much room.
    using UnitSize = std::function<std::optional<uint64_t>(uint64_t index)>;

    // The most output one unit may hold in memory.
    static constexpr size_t unit_limit = size_t{64} << 20;
    // The most output all units in flight may hold together, as far as their
    // sizes can be told before they are decoded, when `processors` threads
    // decode units of `unit_room` bytes: the most units in flight at that
    // size, within ahead_memory_cap().
    static size_t in_flight_budget(size_t unit_room, unsigned processors, unsigned waiting = 1);

    // Units 0 to count - 1; decoding starts at once. `waiting`: the units let
    // wait behind each thread, within the budget; small units afford more, so
    // that the threads go on while the unit taken next is late.
    DecodeAhead(uint64_t count, DecodeUnit decode, UnitSize size = {}, unsigned waiting = 1);
    // Stops the units in progress and waits for them.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next unit's output, in order, waiting for it when it is still being
    // decoded (or decoding it here when no pool thread has taken it yet, so a
    // busy pool never stalls the reader; on two processors, decoding a later
    // unit no thread has taken while it waits). None past the last unit.
    std::optional<std::vector<std::byte>> take();
    // Gives a taken unit's buffer back for a later unit: fresh buffers of
    // this size cost more to map than to decode into.
    void recycle(std::vector<std::byte> buffer);
    // Raises the number of units to `count`, for a stream whose units are
    // only found as it is read; decode must know every unit below it.
    void extend(uint64_t count);
    // Units the budget lets be in flight at a time, judged by the units
    // decoded so far: what a caller finding units should find ahead.
    size_t window() const;
    // Units queued, being decoded or waiting to be taken.
    size_t in_flight() const;

    // Units in flight whatever their size, and at most, when `processors`
    // threads decode them.
    static size_t min_window_for(unsigned processors);
    static size_t max_window_for(unsigned processors, unsigned waiting = 1);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads `read` (a Result<size_t>(std::span<std::byte>) source that gives 0 at
// its end) into `out`, which ends up holding exactly the bytes read: what a
// DecodeUnit does with a unit's own decoder. False on an error, beyond
// `limit` bytes, or once `stop` is set.
template <class Read>
bool read_whole_unit(Read&& read, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out,
                     size_t size_hint = 0) {
    constexpr size_t piece = size_t{1} << 20;
    // One byte beyond the expected size, so that the end is seen without growing.
    size_t room = size_hint > 0 ? std::min(size_hint, limit) + 1 : piece;
    // All the unit may hold, up front: growing a buffer of tens of MiB would
    // copy it and map it afresh each time.
    const size_t whole = size_hint > 0 ? room : limit + 1;
    if (out.capacity() < whole) out.reserve(whole);
    if (out.size() < room) out.resize(room);
    size_t len = 0;
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (len == out.size()) {
            // Full: look for the end in a small buffer first, so that a unit
            // that just fits does not double the buffer for nothing.
            std::array<std::byte, 4096> probe;
            auto got = read(std::span<std::byte>(probe));
            if (!got) return false;
            if (*got == 0) break;
            if (len + *got > limit) return false;
            out.resize(std::min(len + piece, limit + 1));
            std::copy_n(probe.begin(), *got, out.begin() + static_cast<ptrdiff_t>(len));
            len += *got;
            continue;
        }
        auto got = read(std::span<std::byte>(out).subspan(len));
        if (!got) return false;
        if (*got == 0) break;
        len += *got;
        if (len > limit) return false;
    }
    out.resize(len);
    return true;
}

}  // namespace vantrel
