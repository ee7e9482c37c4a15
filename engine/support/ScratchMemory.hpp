#pragma once
// Per-thread scratch memory of the double-precision curve intersection, as plain C entry points.
// Each thread has its own block, allocated on its first request and kept for the life of the
// thread: the first successful request fixes the block's size. The block is uninitialised and
// its contents belong to the caller. A thread's block is freed when the thread ends, or earlier
// by the free routine.
#include <cstdint>

namespace pemlark {

extern "C" {

// 1 when this thread's block exists, else 0.
int32_t pemlark_bezier_intersection_tls_stack_memory_is_initialized(void);
// This thread's block: the existing one whatever size is, else a new block of size bytes. Null
// when the allocation fails (the next call tries again); a null block must not be used.
void* pemlark_bezier_intersection_get_tls_stack_memory(uint32_t size);
// Frees this thread's block, if any; a later request allocates afresh.
void pemlark_bezier_intersection_free_tls_stack_memory(void);

}  // extern "C"

}  // namespace pemlark
