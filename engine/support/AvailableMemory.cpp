/*
 * Exposes the platform layer's availableMemory under an unmangled C name.
 */
#include "engine/support/AvailableMemory.hpp"

#include "platform/foundation/AvailableMemory.hpp"

namespace pemlark {

extern "C" {

uint64_t get_available_memory(void) { return availableMemory(); }

}  // extern "C"

}  // namespace pemlark
