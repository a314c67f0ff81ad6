/*
 * Caps a requested byte count at an eighth of physical memory, which is asked of the system once
 * per process.
 */
#include "core/archive/codecs/ahead_memory.h"

#include <unistd.h>

#include <algorithm>

namespace vantrel {

uint64_t memory_share(uint64_t most) {
    static const uint64_t eighth = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_size = ::sysconf(_SC_PAGE_SIZE);
        // Without a usable answer, `most` alone sets the limit.
        if (pages <= 0 || page_size <= 0) return UINT64_MAX;
        return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 8;
    }();
    return std::min(most, eighth);
}

}  // namespace vantrel
