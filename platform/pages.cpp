/*
 * Maps and unmaps private anonymous memory, asking the system for the page size once and keeping
 * the answer.
 */
#include "platform/pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vantrel {

size_t page_size() {
    static const size_t size = [] {
        const long n = ::sysconf(_SC_PAGE_SIZE);
        return n > 0 ? static_cast<size_t>(n) : size_t{4096};
    }();
    return size;
}

std::byte* map_pages(size_t length) {
    void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not a null pointer, so it is turned into one.
    return at == MAP_FAILED ? nullptr : static_cast<std::byte*>(at);
}

bool unmap_pages(std::byte* at, size_t length) { return ::munmap(at, length) == 0; }

}  // namespace vantrel
