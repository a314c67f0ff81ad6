// libFuzzer target over the add queue's records. The input is a queue file's
// bytes: the paths read from it are non-empty, free of NULs, strictly sorted,
// and written as records again they read back unchanged once made absolute.
#include "pack/add_queue_records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    const auto paths = add_queue_paths(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& text = paths[i].native();
        if (text.empty() || text.find('\0') != std::string::npos) __builtin_trap();
        if (i > 0 && !(paths[i - 1].compare(paths[i]) < 0)) __builtin_trap();
    }
    // A leader's paths queued again by another process are the same paths.
    const auto absolute = add_queue_paths(add_queue_records(paths));
    for (const auto& path : absolute)
        if (!path.is_absolute()) __builtin_trap();
    if (add_queue_paths(add_queue_records(absolute)) != absolute) __builtin_trap();
    return 0;
}
