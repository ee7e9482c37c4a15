/*
 * Puts memory, caches, file handles and the undo history under load, or empties them, on request
 * from the debug buttons. Plain allocations go into a list owned by the caller and stay until
 * deallocate frees them. The quick run instead passes one buffer at a time around a circle of
 * delayed main queue calls: schedule, allocate and fill, free, schedule again, with a shared
 * counter that ends it. The cache and history actions do nothing when the object they need is
 * missing.
 */
#include "engine/ui/debug/DebugMemoryActions.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/support/AvailableMemory.hpp"
#include "engine/ui/debug/DebugPanel.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pemlark::debugactions {
namespace {

// Used for both waits, before allocating and before freeing, so a buffer lives at least 16 ms and
// two allocations lie at least 32 ms apart.
constexpr std::chrono::milliseconds QUICK_ALLOCATION_STEP{16};
constexpr int64_t QUICK_ALLOCATION_RUNS = 1000;
constexpr unsigned char ALLOCATION_FILL = 66;
constexpr int HOGGED_FILES = 2546;
constexpr size_t HOGGED_FILE_SIZE = 10;
constexpr std::byte HOGGED_FILE_BYTE{0x7F};

// The pointer is borrowed from the engine and must not be deleted or kept; it is null without an
// editor, engine or manager.
ResourceManager* resources(const AnimationEditor* editor) {
    return editor && editor->engine() ? editor->engine()->resourceManager().get() : nullptr;
}

std::shared_ptr<HistoryManager> historyOf(AnimationEditor& editor) {
    return editor.editor() ? editor.editor()->history() : nullptr;
}

// Declared ahead because the three functions call one another in a circle.
void scheduleQuickAllocation(std::shared_ptr<int64_t> counter, MemoryQuery availableMemory);

void releaseQuickAllocation(std::byte* buffer, std::shared_ptr<int64_t> counter, MemoryQuery availableMemory) {
    std::free(buffer);
    // Tested after the free, so the last buffer is released too. The count is 1 after the first
    // step and the run goes on; after step 1000 it exceeds 999 and nothing more is scheduled.
    if (*counter > QUICK_ALLOCATION_RUNS - 1) return;
    scheduleQuickAllocation(std::move(counter), std::move(availableMemory));
}

void quickAllocationStep(std::shared_ptr<int64_t> counter, MemoryQuery availableMemory) {
    ++*counter;
    // Asked anew in each step. Dividing first keeps the product from overflowing: 1,000,000,000
    // available bytes give 100,000,000 times 6 to 9. Fewer than 10 available bytes give size 0,
    // and no allocation is tried.
    const uint64_t size = availableMemory() / 10 * uint64_t(6 + randomInt(0, 3));
    auto* buffer = size > 0 ? static_cast<std::byte*>(std::malloc(size)) : nullptr;
    if (buffer) {
        std::memset(buffer, int(randomInt(0, 200)), size);
        printLine("First byte: " + std::to_string(std::to_integer<int>(buffer[0])));
    }
    // The raw pointer passes to this closure, and the call inside it is what frees the buffer. It
    // may be null here, which free accepts, so a failed step still counts and the run continues.
    dispatch::Queue::main().asyncAfter(QUICK_ALLOCATION_STEP, [buffer, counter = std::move(counter),
                                                                availableMemory = std::move(availableMemory)]() mutable {
        releaseQuickAllocation(buffer, std::move(counter), std::move(availableMemory));
    });
}

void scheduleQuickAllocation(std::shared_ptr<int64_t> counter, MemoryQuery availableMemory) {
    dispatch::Queue::main().asyncAfter(QUICK_ALLOCATION_STEP, [counter = std::move(counter),
                                                                availableMemory = std::move(availableMemory)]() mutable {
        quickAllocationStep(std::move(counter), std::move(availableMemory));
    });
}

}  // namespace

uint64_t systemAvailableMemory() { return get_available_memory(); }

int64_t resourceMemoryLimit(const AnimationEditor* editor) {
    const ResourceManager* manager = resources(editor);
    return manager ? manager->memoryLimitInBytes() : 0;
}

void setResourceMemoryLimit(AnimationEditor& editor, int64_t bytes) {
    ResourceManager* manager = resources(&editor);
    if (!manager) return;
    manager->setMemoryLimitInBytes(bytes);
    // Comes after the new limit is stored, because the suggested limits are meant to follow it.
    manager->refreshSuggestedMemoryLimits();
}

void clearResourceCache(AnimationEditor& editor) {
    if (ResourceManager* manager = resources(&editor)) manager->clearCache(std::nullopt);
}

void clearRenderDataCache(AnimationEditor& editor) {
    if (editor.engine() && editor.engine()->renderDataSets()) editor.engine()->renderDataSets()->clearCache();
}

// The entries own their memory, so each start must come from malloc or be null. Clearing the list
// afterwards keeps a second call from freeing the same buffers again.
void deallocate(std::vector<DebugAllocation>& allocations) {
    for (const DebugAllocation& a : allocations) std::free(a.start);
    allocations.clear();
}

void allocateMegabytes(std::vector<DebugAllocation>& allocations, int64_t factor) {
    // The shift multiplies by 1,048,576: factor 3 gives 3,145,728 bytes. The factor must not be
    // negative, as the cast would turn it into a huge size.
    const size_t size = size_t(factor) << 20;
    auto* start = static_cast<std::byte*>(std::malloc(size));
    if (start) std::memset(start, ALLOCATION_FILL, size);
    allocations.push_back(DebugAllocation{start, start ? size : 0});
}

// Each run gets its own counter, so two runs started one after the other count separately.
void startQuickAllocationRun(MemoryQuery availableMemory) {
    scheduleQuickAllocation(std::make_shared<int64_t>(0), std::move(availableMemory));
}

void hogFileHandles() {
    const std::vector<std::byte> bytes(HOGGED_FILE_SIZE, HOGGED_FILE_BYTE);
    for (int i = 0; i < HOGGED_FILES; ++i) {
        const std::filesystem::path url = FileIO::documentsDir() / "Test" / std::to_string(i);
        (void)FileIO::createAllIntermediateDirectories(url);
        // A failed write prints its message and the loop goes on to the next file, with the open
        // below still tried.
        if (const Status written = FileIO::safeWrite(bytes, url); !written) printLine(written.error().message);
        // Kept open for the process's life: the point of the test.
        [[maybe_unused]] std::FILE* kept = std::fopen(url.c_str(), "r");
    }
}

void undoAll(AnimationEditor& editor) {
    const std::shared_ptr<HistoryManager> history = historyOf(editor);
    if (!history) return;
    // Each pass must shrink the stack, otherwise the size check below leaves the loop; without
    // that check a declined undo would repeat forever.
    while (!history->undoStack().empty() && editor.editor()) {
        const size_t before = history->undoStack().size();
        pemlark::undo(*editor.editor());
        if (history->undoStack().size() == before) return;  // declined: playback, or the tool refused
    }
}

// The mirror of undoAll on the redo stack, with the same size comparison to stop at a declined
// step.
void redoAll(AnimationEditor& editor) {
    const std::shared_ptr<HistoryManager> history = historyOf(editor);
    if (!history) return;
    while (!history->redoStack().empty() && editor.editor()) {
        const size_t before = history->redoStack().size();
        pemlark::redo(*editor.editor());
        if (history->redoStack().size() == before) return;
    }
}

void printHistorySize(AnimationEditor& editor) {
    const std::shared_ptr<HistoryManager> history = historyOf(editor);
    if (!history) return;
    printLine(std::to_string(history->undoStack().size()) + " undo actions | " +
              std::to_string(history->redoStack().size()) + " redo actions");
}

void clearHistory(AnimationEditor& editor) {
    if (const std::shared_ptr<HistoryManager> history = historyOf(editor)) history->reset();
}

}  // namespace pemlark::debugactions
