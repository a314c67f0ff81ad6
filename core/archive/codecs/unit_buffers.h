// Buffers of decoded units (MiB each) come from their own mappings and go back
// to the system when freed. The allocator's default raises its mapping
// threshold to the largest block freed, after which such buffers are carved
// from the heaps of the threads that decode them; freed by the reader, they
// stay resident there, about a hundred MiB over an extraction.
#pragma once

namespace vantrel {

// Fixes the threshold once for the process, below the units' sizes and above a
// bzip2 decoder's state, which each thread reuses from its heap.
void keep_unit_buffers_mapped();

}  // namespace vantrel
