#pragma once
// The debug panel's memory, resource-cache and history actions. The memory tests write every
// byte they allocate so the memory is really taken; "Hog File Handles" keeps its handles for the
// process's life. Lines go to standard output. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

namespace pemlark {

class AnimationEditor;
struct DebugAllocation;

namespace debugactions {

// The bytes the process may still allocate; injected by tests.
using MemoryQuery = std::function<uint64_t()>;
[[nodiscard]] uint64_t systemAvailableMemory();

// The resource manager's limit in bytes; 0 without an editor.
[[nodiscard]] int64_t resourceMemoryLimit(const AnimationEditor* editor);
// Stores the limit and lets the per-type limits follow it.
void setResourceMemoryLimit(AnimationEditor& editor, int64_t bytes);
void clearResourceCache(AnimationEditor& editor);
void clearRenderDataCache(AnimationEditor& editor);

// Frees every buffer in list order and empties the list.
void deallocate(std::vector<DebugAllocation>& allocations);
// Appends one buffer of factor MiB, every byte 66; a failed allocation is kept as an empty entry
// and writes nothing.
void allocateMegabytes(std::vector<DebugAllocation>& allocations, int64_t factor);
// 1000 steps 16 ms apart on the main queue: allocate 60 to 90 % of the available memory, fill it
// with one random byte, print "First byte: <n>", free it 16 ms later. An empty or failed buffer
// is neither written nor read, and prints nothing.
void startQuickAllocationRun(MemoryQuery availableMemory);
// Writes 2546 ten-byte files "Test/<i>" in the documents folder and opens each, never closing it.
void hogFileHandles();

// Undo (redo) until the stack is empty or a step leaves it as it was (a declined step).
void undoAll(AnimationEditor& editor);
void redoAll(AnimationEditor& editor);
// "<undo> undo actions | <redo> redo actions".
void printHistorySize(AnimationEditor& editor);
void clearHistory(AnimationEditor& editor);

}  // namespace debugactions
}  // namespace pemlark
