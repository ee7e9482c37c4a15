/*
 * Keeps one malloc block per thread in a thread-local holder: the get call fills it, the free call
 * empties it, and the holder's destructor releases what is left when the thread ends.
 */
#include "engine/support/ScratchMemory.hpp"

#include <cstdlib>

namespace pemlark {
namespace {

// The thread's block; its destructor runs when the thread ends.
struct ThreadBlock {
    void* memory = nullptr;
    ThreadBlock() = default;
    // A copied holder would free the same block twice.
    ThreadBlock(const ThreadBlock&) = delete;
    ThreadBlock& operator=(const ThreadBlock&) = delete;
    ~ThreadBlock() { std::free(memory); }
};

thread_local ThreadBlock threadBlock;

}  // namespace

extern "C" {

int32_t pemlark_bezier_intersection_tls_stack_memory_is_initialized(void) {
    return threadBlock.memory != nullptr ? 1 : 0;
}

void* pemlark_bezier_intersection_get_tls_stack_memory(uint32_t size) {
    if (!threadBlock.memory) threadBlock.memory = std::malloc(size);
    return threadBlock.memory;
}

void pemlark_bezier_intersection_free_tls_stack_memory(void) {
    std::free(threadBlock.memory);
    // Without the null, the destructor would free the block again and the next request would
    // return freed memory.
    threadBlock.memory = nullptr;
}

}  // extern "C"

}  // namespace pemlark
