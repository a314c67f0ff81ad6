// Running out of memory while an archive is written fails that archive
// alone: an allocation that throws, on the creating thread or a coder's,
// becomes an error of the creation instead of leaving its thread, where it
// would end the program.
#pragma once

#include "core/result.h"
#include "platform/fault.h"

#include <new>
#include <string_view>

namespace vantrel {

inline EngineError out_of_memory() { return error_msg_static("there is not enough memory to compress the archive"); }

// Runs `step`, an allocation that fails in it becoming out_of_memory().
template <typename Step>
auto in_memory(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
}

// Where a writer's buffers grow: the fault step `step` ("pack_alloc" for the
// writers' buffers, "deflate_alloc" for a deflate chunk) fails it as a failed
// allocation would.
inline void allocation_fault_point(std::string_view step) {
    if (platform::injected_fault(step)) throw std::bad_alloc();
}

}  // namespace vantrel
