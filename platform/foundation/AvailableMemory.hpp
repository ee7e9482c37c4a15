#pragma once
// Bytes the process may still allocate: the tightest cgroup memory limit (v2 or v1) minus that
// cgroup's usage, capped by the system's available memory; the system's available memory alone
// where no limit is set. Any thread.
#include <cstdint>
#include <filesystem>

namespace pemlark {

// Where the query reads from; the defaults are the live system's files.
struct MemorySources {
    std::filesystem::path processCgroups = "/proc/self/cgroup";
    std::filesystem::path cgroupMount = "/sys/fs/cgroup";
    std::filesystem::path meminfo = "/proc/meminfo";
};

[[nodiscard]] uint64_t availableMemory();
// 0 when nothing can be read.
[[nodiscard]] uint64_t availableMemory(const MemorySources& sources);

// The machine's physical memory in bytes (read once); 0 when the system does not say.
[[nodiscard]] uint64_t physicalMemory();

// The size of a memory page in bytes; 0 when the system does not say.
[[nodiscard]] uint64_t memoryPageSize();

// Gives the whole free pages of the heap back to the system, from every thread's arena: memory
// freed piece by piece (the planes of a read document) otherwise stays resident. Costs a walk of
// the heap.
void returnFreePages();

}  // namespace pemlark
