#pragma once
// The SDK's allocator. Modules use it for their `new` and `delete`; tests can count live blocks and
// make allocations fail on purpose.

#include <strake/export.h>

#include <cstddef>
#include <cstdint>

// Returns null when no memory can be had (or a test asked for a failure). Never throws.
STRAKE_API void* qvrxAlloc(size_t size);
// Accepts null.
STRAKE_API void qvrxFree(void* block);

namespace strake::testing {
// Blocks handed out by qvrxAlloc and not yet given back.
STRAKE_API int64_t liveBlocks();
// The next `count` calls of qvrxAlloc return null.
STRAKE_API void failNextAllocations(int64_t count);
// After `successes` more successful calls, every further call of qvrxAlloc returns null until
// resetAllocationFailures().
STRAKE_API void failAfter(int64_t successes);
STRAKE_API void resetAllocationFailures();
}  // namespace strake::testing
