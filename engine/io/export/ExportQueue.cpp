/*
 * Passes values set on a local progress to the run's progress through the main queue, and copies
 * cancellation the other way.
 */
#include "engine/io/export/ExportQueue.hpp"

#include "platform/dispatch/Dispatch.hpp"

namespace pemlark {

ExportProgressRelay::ExportProgressRelay(std::shared_ptr<Progress> target) : mTarget(std::move(target)) {
    if (!mTarget) return;
    if (mTarget->isCancelled()) mLocal.cancel();
    mSubscription = mLocal.subscribeGlobalValue([this, target = mTarget](const float& value) {
        if (target->isCancelled()) mLocal.cancel();
        // The block holds the target itself, not the relay, so it may run after the relay is gone.
        dispatch::Queue::main().async([target, value] { target->setValue(value); });
    });
}

}  // namespace pemlark
