// Running out of memory while an archive is written fails that archive
// alone: an allocation that throws, on the creating thread or a coder's,
// becomes an error of the creation instead of leaving its thread, where it
// would end the program.
#pragma once

#include "core/out_of_memory.h"

namespace vantrel {

inline constexpr std::string_view compress_to_do = "compress the archive";

inline EngineError out_of_memory() { return out_of_memory(compress_to_do); }

// Runs `step`, an allocation that fails in it becoming out_of_memory().
template <typename Step>
auto in_memory(Step&& step) -> decltype(step()) {
    return in_memory(compress_to_do, std::forward<Step>(step));
}

}  // namespace vantrel
