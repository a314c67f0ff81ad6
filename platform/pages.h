// Memory taken from the system in whole pages, outside the allocator's heaps,
// so that any whole-page part of it goes back to the system the moment it is
// let go.
#pragma once

#include <cstddef>

namespace vantrel {

size_t page_size();

// `length` bytes of zero pages, touched only when written; null when the
// system refuses.
std::byte* map_pages(size_t length);

// Gives back `length` bytes from `at`, a page boundary of a mapping; false
// when the system refuses, and the pages stay.
bool unmap_pages(std::byte* at, size_t length);

}  // namespace vantrel
