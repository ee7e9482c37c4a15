#pragma once
// Bytes the process may still allocate before it reaches its memory limit, as a plain C entry
// point; 0 where the system reports none. Any thread.
#include <cstdint>

namespace pemlark {

extern "C" {

uint64_t get_available_memory(void);

}  // extern "C"

}  // namespace pemlark
