/*
 * Runs a piece of work at most once and lets other threads wait for its end. perform() claims the
 * run with an atomic flag, runs the work, then sets mDone under the mutex that wait() and
 * isFinished() take. A loading task gives its base a closure that passes the loading work a copy
 * of the context, so values set after that copy do not reach the work.
 */
#include "engine/core/ResourceStreamingTask.hpp"

#include "engine/foundation/AtomicCounter.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

AtomicCounter& taskIdCounter() {
    static AtomicCounter counter;
    return counter;
}

}  // namespace

ResourceStreamingTask::ResourceStreamingTask(std::function<void()> work)
    : mId(taskIdCounter().incrementAndGet()), mCreatedDate(Date::now()), mWork(std::move(work)) {}

void ResourceStreamingTask::perform() {
    // The first caller wins. A later one returns at once, perhaps while the work still runs, so
    // its return does not mean the work is done.
    if (mPerformed.exchange(true, std::memory_order_acq_rel)) return;
    if (mWork) mWork();
    std::lock_guard lock(mDoneMutex);
    mDone = true;
    // Notifying under the lock keeps a woken waiter from returning, and perhaps destroying the
    // task, before this call ends.
    mDoneCondition.notify_all();
}

void ResourceStreamingTask::wait() const {
    std::unique_lock lock(mDoneMutex);
    mDoneCondition.wait(lock, [&] { return mDone; });
}

bool ResourceStreamingTask::isFinished() const {
    std::lock_guard lock(mDoneMutex);
    return mDone;
}

ResourceLoadingTask::ResourceLoadingTask(ResourceHandlePtr handle, const std::shared_ptr<ResourceManager>& manager,
                                         Work work)
    : ResourceLoadingTask(false, std::move(handle), manager, std::move(work)) {}

// The base is built before mLoadingWork exists; the closure only captures this and reads the
// member later, in perform().
ResourceLoadingTask::ResourceLoadingTask(bool cancellable, ResourceHandlePtr handle,
                                         const std::shared_ptr<ResourceManager>& manager, Work work)
    : ResourceStreamingTask([this] { mLoadingWork(context()); }),
      mHandle(std::move(handle)),
      mLoadingWork(std::move(work)) {
    // Tests the member because handle has already been moved from.
    precondition(mHandle != nullptr, "ResourceLoadingTask without a handle");
    mContext.resourceManager = manager;
    mContext.resourceId = mHandle->id();
    mContext.cancellable = cancellable;
}

ResourceLoadingTask::Context ResourceLoadingTask::context() const {
    std::lock_guard lock(mContextMutex);
    return mContext;
}

void ResourceLoadingTask::setDependentResourceId(std::optional<GUID> id) {
    std::lock_guard lock(mContextMutex);
    mContext.dependentResourceId = std::move(id);
}

void ResourceLoadingTask::setReservedMemoryForLoading(int64_t bytes) {
    std::lock_guard lock(mContextMutex);
    mContext.reservedMemoryForLoading = bytes;
}

}  // namespace pemlark
