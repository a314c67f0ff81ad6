// Decodes the independent units of a stream (xz blocks, zstd frames, bzip2
// blocks) ahead of the one reading them, on the shared thread pool, and hands
// their output over in stream order. Only a fixed window of units is decoded
// or waiting at a time, so memory stays bounded whatever the archive's size.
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
    // sequential decode reports it.
    using DecodeUnit =
        std::function<bool(uint64_t index, size_t limit, const std::atomic<bool>& stop, std::vector<std::byte>& out)>;

    // The most output one unit may hold in memory.
    static constexpr size_t unit_limit = size_t{64} << 20;

    // Units 0 to count - 1; decoding starts at once.
    DecodeAhead(uint64_t count, DecodeUnit decode);
    // Stops the units in progress and waits for them.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // The next unit's output, in order, waiting for it when it is still being
    // decoded (or decoding it here when no pool thread has taken it yet, so a
    // busy pool never stalls the reader). None past the last unit.
    std::optional<std::vector<std::byte>> take();
    // Gives a taken unit's buffer back for a later unit: fresh buffers of
    // this size cost more to map than to decode into.
    void recycle(std::vector<std::byte> buffer);
    // Raises the number of units to `count`, for a stream whose units are
    // only found as it is read; decode must know every unit below it.
    void extend(uint64_t count);
    // Units decoded or waiting at most at a time.
    size_t window() const;

    // Units kept in flight when `processors` threads decode them.
    static size_t window_for(unsigned processors);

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
            out.resize(std::min(std::max(out.capacity(), len + piece), limit + 1));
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
