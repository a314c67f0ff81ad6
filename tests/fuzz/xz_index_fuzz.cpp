// libFuzzer target over the xz stream structure: footers, indexes, stream and
// block headers, read from the input's end. A structure that reads must read
// the same again from each of its first blocks' starts, as a resume would,
// with the bytes before that start released.
#include "core/archive/tarxz/xz_stream.h"
#include "tests/fuzz/scratch_volume.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    auto set = fuzz::scratch_volume_set(std::span(data, size));
    if (!set) __builtin_trap();
    auto index = read_xz_streams(*set, 0);
    if (!index) return 0;
    (void)accept_xz_streams(*index);
    if (index->streams.size() != 1) return 0;

    const auto& blocks = index->streams[0].blocks;
    for (size_t i = 0; i < std::min<size_t>(blocks.size(), 4); ++i) {
        auto released = fuzz::released_volume_set(std::span(data, size), blocks[i].start);
        if (!released) __builtin_trap();
        auto resumed = read_xz_streams(*released, blocks[i].start);
        if (!resumed || resumed->streams.size() != 1) __builtin_trap();
        const auto& again = resumed->streams[0].blocks;
        if (again.size() != blocks.size() || resumed->streams[0].end != index->streams[0].end) __builtin_trap();
        for (size_t j = i; j < blocks.size(); ++j)
            if (!(again[j] == blocks[j])) __builtin_trap();
    }
    return 0;
}
