#pragma once
// Allocation counting for a benchmark program: only the thread that sets countAllocations counts.
// It replaces the global operator new and delete, so one source of a program includes it. The
// replacement pairs malloc with free throughout; GCC's inliner cannot see that and warns.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
thread_local bool countAllocations = false;
std::atomic<int64_t> allocationCount{0};
}  // namespace

void* operator new(std::size_t size) {
    if (countAllocations) allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
