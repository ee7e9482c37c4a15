#include "platform/ui/window/Application.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/AvailableMemory.hpp"
#include "platform/foundation/ThreadStart.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/window/Scene.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pemlark::ui {

namespace {

ApplicationState gState = ApplicationState::active;

std::shared_ptr<ApplicationDelegate>& delegateSlot() {
    static std::shared_ptr<ApplicationDelegate> delegate;
    return delegate;
}

std::vector<std::weak_ptr<WindowScene>>& scenes() {
    static std::vector<std::weak_ptr<WindowScene>> list;
    return list;
}

// Samples the memory the process may still allocate on a thread of its own, at most once a
// second and only while the main loop works: a process at rest allocates nothing and is woken by
// nothing. A warning goes to the main queue at each downward crossing.
class MemoryWatch {
public:
    // The thread holds the watch too, so it outlives the statics at exit.
    static const std::shared_ptr<MemoryWatch>& shared() {
        static const std::shared_ptr<MemoryWatch> watch = std::make_shared<MemoryWatch>();
        return watch;
    }
    void setBudget(uint64_t bytes) {
        {
            std::lock_guard lock(mMutex);
            mBudget = bytes;
            mActive = true;
            if (!mStarted && bytes > 0) {
                mStarted = true;
                startThread([self = shared()] { self->run(); }).detach();
            }
        }
        mWake.notify_all();
    }
    // The main loop did some work; cheap enough for every turn of it.
    void noteActivity() {
        if (mActiveHint.exchange(true, std::memory_order_acq_rel)) return;
        {
            std::lock_guard lock(mMutex);
            mActive = true;
        }
        mWake.notify_all();
    }

private:
    void run() {
        MemoryWarningGate gate;
        std::unique_lock lock(mMutex);
        for (;;) {
            mWake.wait(lock, [&] { return mActive; });
            mActive = false;
            mActiveHint.store(false, std::memory_order_release);
            const uint64_t budget = mBudget;
            lock.unlock();
            const uint64_t available = budget > 0 ? availableMemory() : 0;
            const bool warn = budget > 0 && available > 0 && gate.update(available, budget);
            if (warn) dispatch::Queue::main().async([] { Application::sendMemoryWarning(); });
            // At most one sample a second; activity meanwhile asks for the next one.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            lock.lock();
        }
    }
    std::mutex mMutex;
    std::condition_variable mWake;
    uint64_t mBudget = 0;  // guarded by mMutex
    bool mActive = false;  // guarded by mMutex: a sample is asked for
    bool mStarted = false;
    std::atomic<bool> mActiveHint{false};
};

}  // namespace

ApplicationState Application::state() { return gState; }

void Application::setState(ApplicationState state) { gState = state; }

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    delegateSlot() = std::move(delegate);
    MenuSystem::main().setNeedsRebuild();
}

std::shared_ptr<ApplicationDelegate> Application::delegate() { return delegateSlot(); }

std::vector<std::shared_ptr<WindowScene>> Application::connectedScenes() {
    std::vector<std::shared_ptr<WindowScene>> out;
    for (const auto& w : scenes())
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

void Application::sceneConnected(const std::shared_ptr<WindowScene>& scene) {
    std::erase_if(scenes(), [](const auto& w) { return w.expired(); });
    scenes().push_back(scene);
}

void Application::sceneDisconnected(const WindowScene& scene) {
    std::erase_if(scenes(), [&](const auto& w) {
        const auto s = w.lock();
        return !s || s.get() == &scene;
    });
}

void Application::setMemoryBudget(uint64_t bytes) { MemoryWatch::shared()->setBudget(bytes); }

void Application::noteMainLoopActivity() { MemoryWatch::shared()->noteActivity(); }

void Application::sendMemoryWarning() {
    if (const auto d = delegate()) d->applicationDidReceiveMemoryWarning();
}

bool MemoryWarningGate::update(uint64_t available, uint64_t budget) {
    if (budget == 0) return false;
    const double share = double(available) / double(budget);
    if (mArmed && share < Application::MEMORY_WARNING_SHARE) {
        mArmed = false;
        return true;
    }
    if (!mArmed && share > Application::MEMORY_WARNING_REARM_SHARE) mArmed = true;
    return false;
}

}  // namespace pemlark::ui
