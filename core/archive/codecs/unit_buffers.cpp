#include "core/archive/codecs/unit_buffers.h"

#include <malloc.h>

#include <mutex>

namespace vantrel {
namespace {

constexpr int mapped_from = 4 << 20;

}  // namespace

void keep_unit_buffers_mapped() {
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, mapped_from); });
}

}  // namespace vantrel
