/*
 * Counts the holds on a project and runs the queued callbacks when the count returns to zero. A
 * hold gives back its share once, through release or, failing that, through its destructor.
 */
#include "engine/editor/ProjectHolds.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <utility>

namespace pemlark {

ProjectHolds::Hold::~Hold() {
    if (mReleased) return;
    // The weak pointer moves into the closure, so the hold can be gone when it runs.
    dispatch::Queue::main().async([holds = std::move(mHolds)] {
        if (const auto h = holds.lock()) h->letGo();
    });
}

void ProjectHolds::Hold::release() {
    if (std::exchange(mReleased, true)) return;
    if (const auto h = mHolds.lock()) h->letGo();
}

std::shared_ptr<ProjectHolds::Hold> ProjectHolds::take() {
    ++mCount;
    return std::make_shared<Hold>(weak_from_this());
}

void ProjectHolds::whenReleased(std::function<void()> then) {
    if (!then) return;
    if (mCount == 0) return then();
    mWaiting.push_back(std::move(then));
}

void ProjectHolds::letGo() {
    if (mCount == 0 || --mCount > 0) return;
    // A callback may drop the last other reference to this object.
    const std::shared_ptr<ProjectHolds> keep = shared_from_this();
    // The queue is emptied first, so a callback that calls whenReleased does not grow the list
    // being walked.
    for (std::function<void()>& then : std::exchange(mWaiting, {})) then();
}

std::shared_ptr<ProjectHolds::Hold> holdProjectOpen(const AnimationEditor* editor) {
    const std::shared_ptr<ProjectEditContext> context = editor ? editor->editContext() : nullptr;
    return context ? context->holds->take() : nullptr;
}

}  // namespace pemlark
