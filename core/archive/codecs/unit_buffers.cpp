#include "core/archive/codecs/unit_buffers.h"

#include <malloc.h>

#include <mutex>

namespace vantrel {
namespace {

constexpr int mapped_from = 4 << 20;

}  // namespace

void keep_unit_buffers_mapped() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, mapped_from);
        // Fixing the threshold also fixes the trim threshold at its small
        // default, which would give each bzip2 decoder's state back to the
        // system after every block; twice the threshold is what the
        // allocator itself would have chosen.
        ::mallopt(M_TRIM_THRESHOLD, 2 * mapped_from);
    });
}

}  // namespace vantrel
