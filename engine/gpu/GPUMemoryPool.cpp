/*
 * Ends the program outside the pool template, so the template's header needs no Fatal.hpp.
 */
#include "engine/gpu/GPUMemoryPool.hpp"

#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark::gpu_memory_pool_detail {

void failNotReserved(std::string_view poolName) {
    fatalError(std::string(poolName) + "::get: the pool handle is not reserved");
}

}  // namespace pemlark::gpu_memory_pool_detail
