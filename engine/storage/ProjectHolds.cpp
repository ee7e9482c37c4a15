/*
 * Running work is counted in one map keyed by id, and the erase that empties the map runs the
 * callbacks waiting for that. An explicit release erases its entry at once, while a hold that is
 * merely destroyed posts the erase to the main queue. A stop only asks: the entry stays until the
 * work lets go.
 */
#include "engine/storage/ProjectHolds.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <utility>

namespace pemlark {

ProjectHolds::Hold::~Hold() {
    if (mReleased) return;
    dispatch::Queue::main().async([holds = std::move(mHolds), id = mId] {
        if (const auto h = holds.lock()) h->letGo(id);
    });
}

void ProjectHolds::Hold::release() {
    if (std::exchange(mReleased, true)) return;
    if (const auto h = mHolds.lock()) h->letGo(mId);
}

std::shared_ptr<ProjectHolds::Hold> ProjectHolds::take(std::function<void()> stop) {
    const uint64_t id = mNextId++;
    mHeld.emplace(id, std::move(stop));
    return std::make_shared<Hold>(weak_from_this(), id);
}

std::shared_ptr<ProjectHolds::Hold> ProjectHolds::takeUntilStopped() {
    // The id take() gives it.
    return take([weak = weak_from_this(), id = mNextId] {
        if (const auto h = weak.lock()) h->letGo(id);
    });
}

void ProjectHolds::whenReleased(std::function<void()> then) {
    if (!then) return;
    if (mHeld.empty()) return then();
    mWaiting.push_back(std::move(then));
}

void ProjectHolds::stopAll() {
    // Taken out first: a stop may let go of its hold, and what waited runs from inside it.
    std::vector<std::function<void()>> stops;
    for (auto& [id, stop] : mHeld)
        if (stop) stops.push_back(std::exchange(stop, {}));
    const std::shared_ptr<ProjectHolds> keep = shared_from_this();
    for (const std::function<void()>& stop : stops) stop();
}

void ProjectHolds::letGo(uint64_t id) {
    // An id already let go erases nothing and returns here, so the waiting callbacks are not run
    // for it again.
    if (mHeld.erase(id) == 0 || !mHeld.empty()) return;
    const std::shared_ptr<ProjectHolds> keep = shared_from_this();
    // The list is emptied before the first call, so a callback may use whenReleased without
    // changing the list being walked.
    for (std::function<void()>& then : std::exchange(mWaiting, {})) then();
}

}  // namespace pemlark
