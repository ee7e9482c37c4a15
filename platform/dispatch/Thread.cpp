// Per-thread frames, thread names and priorities.
#include "platform/dispatch/Dispatch+Private.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace pemlark::dispatch {
namespace detail {
namespace {

thread_local const Frame* tFrame = nullptr;

const char MAIN_OWNER_TAG = 0;
const Frame MAIN_FRAME{&MAIN_OWNER_TAG, nullptr, nullptr};

}  // namespace

const void* mainQueueOwner() { return &MAIN_OWNER_TAG; }

const Frame* currentFrame() {
    if (tFrame) return tFrame;
    return isMainThread() ? &MAIN_FRAME : nullptr;
}

FrameScope::FrameScope(const Frame* frame) : mSaved(tFrame) { tFrame = frame; }
FrameScope::~FrameScope() { tFrame = mSaved; }

bool isCurrentOwner(const void* owner) {
    const Frame* f = currentFrame();
    return f && f->owner == owner;
}

bool syncInlineIfParked(const void* owner, const Work& work) {
    const Frame* here = currentFrame();
    std::mutex* lock = nullptr;
    const Frame* f = here;
    for (; f; f = f->parent) {
        if (f->owner == owner) break;
        if (f->fanoutLock) lock = f->fanoutLock;
    }
    if (!f) return false;
    const Frame inlineFrame{owner, nullptr, here};
    if (lock) {
        std::lock_guard guard(*lock);
        FrameScope scope(&inlineFrame);
        work();
    } else {
        FrameScope scope(&inlineFrame);
        work();
    }
    return true;
}

void nameCurrentThread(std::string_view label) {
    std::string name(label.substr(0, 15));
    if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace detail

namespace {
// The thread that loaded the library is the main thread until a run loop says otherwise.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
}  // namespace

namespace detail {
void makeCurrentThreadMain() { gMainThread.store(std::this_thread::get_id(), std::memory_order_release); }
}  // namespace detail

bool isMainThread() { return gMainThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

int niceValue(QoS qos, double priority) {
    int base = 0;
    switch (qos) {
        case QoS::userInteractive: base = -10; break;
        case QoS::userInitiated: base = -5; break;
        case QoS::defaultQoS: base = 0; break;
        case QoS::utility: base = 5; break;
        case QoS::background: base = 10; break;
    }
    const double p = std::isfinite(priority) ? std::clamp(priority, 0.0, 1.0) : 0.5;
    const int nudge = static_cast<int>(std::lround((0.5 - p) * 8.0));
    return std::clamp(base + nudge, -20, 19);
}

void setCurrentThreadQoS(QoS qos, double priority) {
    // On Linux a nice value set for a thread id applies to that thread only. Lowering it without
    // the right fails with EACCES; the thread then keeps its inherited level.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceValue(qos, priority));
}

}  // namespace pemlark::dispatch
