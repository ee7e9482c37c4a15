// Serial queues (one thread each) and the main queue (run by the thread driving the run loop).
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/QueueCore.hpp"
#include "platform/foundation/ThreadStart.hpp"

#include <thread>

namespace pemlark::dispatch {
namespace {

using detail::Item;
using detail::QueueCore;

// A serial queue's thread holds the core, so a queue dropped by its own work ends cleanly.
struct SerialCore : QueueCore {
    bool closing = false;  // guarded by mutex: no owner left; finish the work and end
};

void serialLoop(std::shared_ptr<SerialCore> core, std::string label, QoS qos) {
    detail::nameCurrentThread(label);
    setCurrentThreadQoS(qos);
    std::unique_lock lock(core->mutex);
    for (;;) {
        core->promoteDue(dispatch::now());
        if (!core->items.empty()) {
            {
                Item item = std::move(core->items.front());
                core->items.pop_front();
                lock.unlock();
                QueueCore::run(item, core.get());
            }  // the work's captures are released before the lock is taken again
            lock.lock();
            continue;
        }
        if (core->closing && core->timers.empty()) return;
        core->waitForWork(lock);
    }
}

class SerialQueue final : public Queue {
public:
    SerialQueue(std::string label, QoS qos)
        : mLabel(std::move(label)), mQoS(qos), mCore(std::make_shared<SerialCore>()),
          mThread(startThread([core = mCore, label = mLabel, qos] { serialLoop(core, label, qos); })) {}

    ~SerialQueue() override {
        {
            std::lock_guard lock(mCore->mutex);
            mCore->closing = true;
        }
        mCore->changed.notify_all();
        if (mThread.get_id() == std::this_thread::get_id()) mThread.detach();
        else mThread.join();
    }

    void async(Work work) override { mCore->push(Item{std::move(work), nullptr}); }
    void sync(const Work& work) override { mCore->sync(mCore.get(), work); }
    void asyncAfter(std::chrono::nanoseconds delay, Work work) override {
        mCore->pushAfter(delay, std::move(work));
    }
    const std::string& label() const override { return mLabel; }
    QoS qos() const override { return mQoS; }
    bool isCurrent() const override { return detail::isCurrentOwner(mCore.get()); }

private:
    std::string mLabel;
    QoS mQoS;
    std::shared_ptr<SerialCore> mCore;
    std::thread mThread;
};

class MainQueue final : public Queue {
public:
    void async(Work work) override { mCore.push(Item{std::move(work), nullptr}); }
    void sync(const Work& work) override { mCore.sync(detail::mainQueueOwner(), work); }
    void asyncAfter(std::chrono::nanoseconds delay, Work work) override {
        mCore.pushAfter(delay, std::move(work));
    }
    const std::string& label() const override { return mLabel; }
    QoS qos() const override { return QoS::userInteractive; }
    bool isCurrent() const override { return detail::isCurrentOwner(detail::mainQueueOwner()); }

    void run() {
        detail::makeCurrentThreadMain();
        std::unique_lock lock(mCore.mutex);
        // Work runs in batches, each of what was queued when the window system's events were
        // last taken: a busy queue cannot hold a press's release back behind a timer that came
        // due meanwhile (a long press that was a click), nor starve input.
        size_t batchLeft = 0;
        for (;;) {
            if (mStopRequested) {
                mStopRequested = false;
                return;
            }
            const std::chrono::nanoseconds now = dispatch::now();
            if (batchLeft == 0 && mCore.idle && (!mCore.items.empty() || timerDue(now))) {
                std::shared_ptr<IdleWait> idle = mCore.idle;
                lock.unlock();
                idle->prepare();
                lock.lock();
                if (mStopRequested) continue;
            }
            mCore.promoteDue(dispatch::now());
            if (!mCore.items.empty()) {
                if (batchLeft == 0) batchLeft = mCore.items.size();
                runFront(lock);
                --batchLeft;
                continue;
            }
            batchLeft = 0;
            std::shared_ptr<IdleWait> idle = mCore.idle;
            if (!idle) {
                ++mSleeps;
                mCore.waitForWork(lock);
                continue;
            }
            lock.unlock();
            idle->prepare();
            lock.lock();
            mCore.promoteDue(dispatch::now());
            if (!mCore.items.empty() || mStopRequested) continue;
            std::optional<std::chrono::steady_clock::time_point> deadline;
            if (!mCore.timers.empty() && !detail::clockIsManual())
                deadline = detail::systemTimePoint(mCore.timers.front().due);
            ++mSleeps;
            lock.unlock();
            // Work pushed from here on wakes the wait (or makes it return at once).
            idle->wait(deadline);
            lock.lock();
        }
    }

    void stop() {
        {
            std::lock_guard lock(mCore.mutex);
            mStopRequested = true;
        }
        mCore.notify();
    }

    void setIdleWait(std::shared_ptr<IdleWait> wait) {
        std::lock_guard lock(mCore.mutex);
        mCore.idle = std::move(wait);
    }

    uint64_t sleeps() {
        std::lock_guard lock(mCore.mutex);
        return mSleeps;
    }

    size_t drain() {
        detail::makeCurrentThreadMain();
        std::unique_lock lock(mCore.mutex);
        mCore.promoteDue(dispatch::now());
        const size_t due = mCore.items.size();
        size_t ran = 0;
        while (ran < due && !mCore.items.empty()) {
            runFront(lock);
            ++ran;
        }
        return ran;
    }

private:
    // With the mutex held.
    bool timerDue(std::chrono::nanoseconds now) const {
        return !mCore.timers.empty() && mCore.timers.front().due <= now;
    }
    void runFront(std::unique_lock<std::mutex>& lock) {
        {
            Item item = std::move(mCore.items.front());
            mCore.items.pop_front();
            lock.unlock();
            QueueCore::run(item, detail::mainQueueOwner());
        }
        lock.lock();
    }

    const std::string mLabel = "main";
    QueueCore mCore;
    bool mStopRequested = false;  // guarded by mCore.mutex
    uint64_t mSleeps = 0;         // guarded by mCore.mutex
};

// Never destroyed: threads may still post to the main queue while the process exits.
template <class T>
union NoDestroy {
    T value;
    NoDestroy() : value() {}
    ~NoDestroy() {}
};

MainQueue& mainQueue() {
    static NoDestroy<std::shared_ptr<MainQueue>> holder;
    static const bool made = (holder.value = std::make_shared<MainQueue>(), true);
    (void)made;
    return *holder.value;
}

}  // namespace

std::shared_ptr<Queue> Queue::serial(std::string label, QoS qos) {
    return std::make_shared<SerialQueue>(std::move(label), qos);
}

Queue& Queue::main() { return mainQueue(); }

void runMainLoop() { mainQueue().run(); }
void stopMainLoop() { mainQueue().stop(); }
size_t drainMainQueue() { return mainQueue().drain(); }
void setMainIdleWait(std::shared_ptr<IdleWait> wait) { mainQueue().setIdleWait(std::move(wait)); }
uint64_t mainLoopSleepCount() { return mainQueue().sleeps(); }

}  // namespace pemlark::dispatch
