// Threads under an address-space limit (ulimit -v, as a container or a small
// machine gives): each thread reserves a stack and an allocator arena of tens
// of MiB, so the engine runs fewer of them where the limit would otherwise
// refuse them mid-run. Under a cap on the user's threads (ulimit -u) the
// system refuses a thread once the user has that many. The pool's workers are
// started while that can be seen: a worker the pool starts later, once a
// thread may be refused, fails on a thread of its own, where nothing can
// catch the error, or as a failure of the work that wanted it.
#pragma once

#include <cstdint>

namespace vantrel {

// The threads an address space of `limit` bytes leaves room for, at most
// `processors`; `processors` itself without a limit.
unsigned threads_within(unsigned processors, std::uint64_t limit);

// The process's own limit applied to `processors`, and the pool's cap once
// start_pool_threads set one.
unsigned threads_within_limit(unsigned processors);

// Under an address-space limit, or a cap on the threads of a user other than
// root, caps the pool for the process's life at threads_within_limit and at
// the threads the system starts now less a few kept for the engine's own
// threads, and has every worker join one short run, so that later runs only
// wake them. Without such limits it does nothing.
void start_pool_threads();

}  // namespace vantrel
