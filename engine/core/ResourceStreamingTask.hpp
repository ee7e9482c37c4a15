#pragma once
// Background work of the resource manager: loading, unloading and saving tasks. A task runs its
// work once, on a streaming thread, when the manager starts it; others wait for it. Any thread.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/Atomic.hpp"
#include "platform/foundation/Date.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pemlark {

class ResourceManager;

class ResourceStreamingTask {
public:
    enum class State : uint8_t { idle = 0, committed = 1, executing = 2, finished = 3 };

    // A task that has not started: it runs work once perform() is called.
    explicit ResourceStreamingTask(std::function<void()> work);
    virtual ~ResourceStreamingTask() = default;
    ResourceStreamingTask(const ResourceStreamingTask&) = delete;
    ResourceStreamingTask& operator=(const ResourceStreamingTask&) = delete;

    // From one process-wide counter: the first task is 1.
    [[nodiscard]] uint64_t id() const { return mId; }
    [[nodiscard]] Date createdDate() const { return mCreatedDate; }
    // Of a write: the resource's modification count when the write was made (its write takes in
    // at least the contents of then). Set by the manager before it starts the task.
    [[nodiscard]] std::optional<uint64_t> writesModification() const { return mWritesModification; }
    void setWritesModification(uint64_t count) { mWritesModification = count; }
    // Starts idle; the manager never changes it.
    [[nodiscard]] Atomic<State>& state() { return mState; }

    // Runs the work; calls after the first do nothing.
    void perform();
    // Returns once the work has run. Waiting for a task that is never started never returns.
    void wait() const;
    [[nodiscard]] bool isFinished() const;

private:
    uint64_t mId;
    Date mCreatedDate;
    std::optional<uint64_t> mWritesModification;
    Atomic<State> mState{State::idle};
    std::function<void()> mWork;
    std::atomic<bool> mPerformed{false};
    mutable std::mutex mDoneMutex;
    mutable std::condition_variable mDoneCondition;
    bool mDone = false;  // guarded by mDoneMutex
};

// Fills a resource in the background; completes through ResourceManager::completeLoadingTask.
class ResourceLoadingTask : public ResourceStreamingTask {
public:
    struct Context {
        // Set once, by the completion or the cancellation, whichever comes first; shared by every
        // copy of the context.
        std::shared_ptr<Atomic<bool>> isCancelled = std::make_shared<Atomic<bool>>(false);
        std::weak_ptr<ResourceManager> resourceManager;
        // Captured for this load; released when it completes.
        std::optional<GUID> dependentResourceId;
        // Loading-only bytes; given back when the load completes or is cancelled.
        int64_t reservedMemoryForLoading = 0;
        GUID resourceId;
        bool cancellable = false;
    };
    using Work = std::function<void(const Context&)>;

    // Not cancellable.
    ResourceLoadingTask(ResourceHandlePtr handle, const std::shared_ptr<ResourceManager>& manager, Work work);
    ResourceLoadingTask(bool cancellable, ResourceHandlePtr handle, const std::shared_ptr<ResourceManager>& manager,
                        Work work);

    [[nodiscard]] const ResourceHandlePtr& handle() const { return mHandle; }
    // The context as the manager last set it; the work receives this when it runs.
    [[nodiscard]] Context context() const;
    void setDependentResourceId(std::optional<GUID> id);
    void setReservedMemoryForLoading(int64_t bytes);

private:
    ResourceHandlePtr mHandle;
    mutable std::mutex mContextMutex;
    Context mContext;  // guarded by mContextMutex
    Work mLoadingWork;
};

}  // namespace pemlark
