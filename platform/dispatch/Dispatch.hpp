#pragma once
// Labelled serial queues with priorities, the main queue, groups, semaphores and the parallel
// loop on the shared worker pool. Stands in for the platform's dispatch library.
//
// Contract relied on by the rest of the system:
// - A serial queue runs its work items one at a time, in submission order, on a thread of its own
//   priority. `sync` from any thread (including a pool worker or another queue) never deadlocks
//   unless a queue syncs onto itself.
// - A queue that is blocked waiting for the caller (it called `sync` onto another queue, or runs
//   a `concurrentPerform` whose body is the caller) runs the caller's `sync` work inline: the
//   queue is parked, so the work still runs exclusively of the queue's other work. Bodies of one
//   parallel loop that sync onto such a queue take turns. The bodies themselves are not work of
//   the caller's queue: its isCurrent() is false in them.
// - The main queue runs on the thread that drives the run loop (`runMainLoop` / `drainMainQueue`).
// - `concurrentPerform(n, body)` calls body(0..n-1) on the fixed worker pool plus the calling
//   thread and returns when every call has returned. It may be nested (a body may itself call
//   concurrentPerform) without deadlock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pemlark::dispatch {

// Quality of service, highest first. Maps to thread priorities of the queue's thread.
enum class QoS : uint8_t { userInteractive, userInitiated, defaultQoS, utility, background };

using Work = std::function<void()>;

class Queue : public std::enable_shared_from_this<Queue> {
public:
    virtual ~Queue() = default;

    // A new serial queue with its own thread. Dropping the last reference lets the queue finish
    // the work already submitted (delayed work at its time), then its thread ends.
    static std::shared_ptr<Queue> serial(std::string label, QoS qos = QoS::defaultQoS);
    // The main queue: work runs when the main thread drives the run loop.
    static Queue& main();

    virtual void async(Work work) = 0;
    // Runs work on the queue and waits for it. Called on the queue itself it runs inline.
    virtual void sync(const Work& work) = 0;
    // Submits work once delay has passed; work due at the same time runs in submission order.
    virtual void asyncAfter(std::chrono::nanoseconds delay, Work work) = 0;

    [[nodiscard]] virtual const std::string& label() const = 0;
    [[nodiscard]] virtual QoS qos() const = 0;
    // True when called from work running on this queue.
    [[nodiscard]] virtual bool isCurrent() const = 0;
};

// Tracks a set of work items; wait() returns when every entered item has left.
class Group {
public:
    Group();
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    void enter();
    // Each leave() matches one enter(); an unmatched leave() is a fatal error.
    void leave();
    void async(Queue& queue, Work work);
    void wait();
    // False when the timeout passed first.
    bool waitFor(std::chrono::nanoseconds timeout);
    // Runs work on queue once the group is empty (at once when it is empty now). The queue is
    // kept alive until then.
    void notify(Queue& queue, Work work);

private:
    struct State;
    std::shared_ptr<State> mState;
};

// Counting semaphore. A negative initial value is a fatal error.
class Semaphore {
public:
    explicit Semaphore(int64_t value = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void wait();
    bool waitFor(std::chrono::nanoseconds timeout);  // false on timeout
    void signal();

private:
    struct State;
    std::unique_ptr<State> mState;
};

namespace detail {
// Runs body(context, begin, end) over chunks of [0, iterations) on the pool and the caller.
using ChunkBody = void (*)(void* context, size_t begin, size_t end);
void concurrentPerformChunks(size_t iterations, ChunkBody body, void* context);
}  // namespace detail

// Parallel loop on the worker pool; returns when body has run for every index.
void concurrentPerform(size_t iterations, const std::function<void(size_t)>& body);

// The same for any callable: no std::function, and the body is inlined into the loop over each
// claimed chunk of indices. This is the overload a lambda argument picks.
template <class Body>
    requires(!std::is_same_v<std::remove_cvref_t<Body>, std::function<void(size_t)>> &&
             std::is_invocable_v<Body&, size_t>)
void concurrentPerform(size_t iterations, Body&& body) {
    using B = std::remove_reference_t<Body>;
    detail::concurrentPerformChunks(
        iterations,
        [](void* context, size_t begin, size_t end) {
            B& b = *static_cast<B*>(context);
            for (size_t i = begin; i < end; ++i) b(i);
        },
        const_cast<void*>(static_cast<const void*>(std::addressof(body))));
}

// The parallel loop as work a group tracks: the group is entered once per index before the loop,
// and each index leaves it when its body has run, so a wait on the group ends with the last body.
template <class Body>
    requires std::is_invocable_v<Body&, size_t>
void concurrentPerform(size_t iterations, Group& group, Body&& body) {
    for (size_t i = 0; i < iterations; ++i) group.enter();
    concurrentPerform(iterations, [&](size_t i) {
        body(i);
        group.leave();
    });
}

// Number of threads that run concurrentPerform bodies (the pool plus the caller).
[[nodiscard]] size_t workerCount();
// CPUs the process may run on (its affinity mask, read once).
[[nodiscard]] size_t allowedCpuCount();

// Gives the calling thread the scheduling priority of qos, nudged by priority on a 0.0-1.0 scale
// (0.5 leaves the class's level). Best effort: raising a priority needs rights the process may
// not have, and is then skipped. A new thread starts at its creator's level, so a queue made from
// a low-priority thread may stay there.
void setCurrentThreadQoS(QoS qos, double priority = 0.5);
// The nice value setCurrentThreadQoS asks for (lower runs first).
[[nodiscard]] int niceValue(QoS qos, double priority = 0.5);

// Main thread run loop. runMainLoop() makes the calling thread the main thread and runs main-queue
// work until stopMainLoop(); drainMainQueue() also makes the caller the main thread, runs the work
// that is due when it is called (not work that work submits) and returns how many items ran.
// A stopMainLoop() before runMainLoop() makes the next runMainLoop() return at once.
void runMainLoop();
void stopMainLoop();
size_t drainMainQueue();
[[nodiscard]] bool isMainThread();

// How the main run loop sleeps when no work is due: by default on a condition variable; a window
// system installs its own (sleeping in its event wait), so that its events wake the loop too.
class IdleWait {
public:
    virtual ~IdleWait() = default;
    // On the main thread as the loop is about to sleep, nothing due: takes the window system's
    // events. Work it submits runs before the loop sleeps.
    virtual void prepare() {}
    // On the main thread: sleeps until wake(), the deadline (none: no delayed work waits, or a
    // ManualClock lives) or an event of its own. It may return early.
    virtual void wait(std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
    // From any thread: ends the wait in progress, or makes the next one return at once.
    virtual void wake() = 0;
};
// Installs the main loop's idle wait (null: the default). Main thread.
void setMainIdleWait(std::shared_ptr<IdleWait> wait);
// Times the main run loop went to sleep since the process started.
[[nodiscard]] uint64_t mainLoopSleepCount();

}  // namespace pemlark::dispatch
