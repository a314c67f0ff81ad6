// Threads under an address-space limit (ulimit -v, as a container or a small
// machine gives): each thread reserves a stack and an allocator arena of tens
// of MiB, so the engine runs fewer of them where the limit would otherwise
// refuse them mid-run. The pool's workers are started while memory is
// plentiful: a worker the pool starts later, once an allocation may fail,
// fails on a thread of its own, where nothing can catch the error.
#pragma once

#include <cstdint>

namespace vantrel {

// The threads an address space of `limit` bytes leaves room for, at most
// `processors`; `processors` itself without a limit.
unsigned threads_within(unsigned processors, std::uint64_t limit);

// The process's own limit applied to `processors`.
unsigned threads_within_limit(unsigned processors);

// Under an address-space limit, caps the pool at threads_within_limit for the
// process's life and has every worker join one short run, so that later runs
// only wake them; a worker that cannot start leaves the pool smaller. Without
// a limit it does nothing.
void start_pool_threads();

}  // namespace vantrel
