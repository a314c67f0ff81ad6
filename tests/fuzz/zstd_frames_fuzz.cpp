// libFuzzer target over the zstd frame and block headers. The input is the
// compressed stream; frames that scan must scan the same again from each of
// the first frames' starts, as a resume from the journal would, with the
// bytes before that start released.
#include "core/archive/tarzst/zstd_frames.h"
#include "tests/fuzz/scratch_volume.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    auto set = fuzz::scratch_volume_set(std::span(data, size));
    if (!set) __builtin_trap();
    auto scanned = scan_zstd_frames(*set, std::nullopt);
    if (!scanned) return 0;

    const auto& frames = scanned->frames;
    for (size_t i = 0; i < std::min<size_t>(frames.size(), 4); ++i) {
        Resume resume;
        resume.bit = frames[i].start * 8;
        StreamPoint point;
        point.kind = StreamKind::Zstd;
        point.block = i;
        resume.stream = point;
        auto released = fuzz::released_volume_set(std::span(data, size), frames[i].start);
        if (!released) __builtin_trap();
        auto again = scan_zstd_frames(*released, resume);
        if (!again || again->first_frame != i || again->frames.size() != frames.size() - i ||
            !std::equal(again->frames.begin(), again->frames.end(), frames.begin() + i))
            __builtin_trap();
    }
    return 0;
}
