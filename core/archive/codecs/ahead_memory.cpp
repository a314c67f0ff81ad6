#include "core/archive/codecs/ahead_memory.h"

#include <unistd.h>

#include <algorithm>

namespace vantrel {
namespace {

constexpr uint64_t most = uint64_t{128} << 20;

}  // namespace

uint64_t ahead_memory_cap() {
    static const uint64_t cap = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_size = ::sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || page_size <= 0) return most;
        return std::min(most, static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 8);
    }();
    return cap;
}

}  // namespace vantrel
