// Decodes the independent units of a stream (xz blocks, zstd frames) ahead of
// the one reading them, on the shared thread pool, and hands their output
// over in stream order. Only a fixed window of units is decoded or waiting at
// a time, so memory stays bounded whatever the archive's size.
#pragma once

#include <algorithm>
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
    // The whole output of unit `index`, or none when it cannot be given whole:
    // it fails to decode, it would exceed `limit` bytes, or `stop` was set.
    // The reader then decodes that unit itself, so that a failure is reported
    // where and as a sequential decode reports it.
    using DecodeUnit =
        std::function<std::optional<std::vector<std::byte>>(uint64_t index, size_t limit, const std::atomic<bool>& stop)>;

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

    // Units kept in flight when `processors` threads decode them.
    static size_t window_for(unsigned processors);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads `read` (a Result<size_t>(std::span<std::byte>) source that gives 0 at
// its end) into one buffer: what a DecodeUnit gives from a unit's own decoder.
// None on an error, beyond `limit` bytes, or once `stop` is set.
template <class Read>
std::optional<std::vector<std::byte>> read_whole_unit(Read&& read, size_t limit, const std::atomic<bool>& stop,
                                                      size_t size_hint = 0) {
    constexpr size_t piece = size_t{1} << 20;
    std::vector<std::byte> out;
    // One byte beyond the expected size, so that the end is seen without growing.
    out.reserve(std::min(size_hint, limit) + 1);
    size_t len = 0;
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) return std::nullopt;
        if (len == out.size()) out.resize(std::min(std::max(out.capacity(), len + piece), limit + 1));
        auto got = read(std::span<std::byte>(out).subspan(len));
        if (!got) return std::nullopt;
        if (*got == 0) break;
        len += *got;
        if (len > limit) return std::nullopt;
    }
    out.resize(len);
    return out;
}

}  // namespace vantrel
