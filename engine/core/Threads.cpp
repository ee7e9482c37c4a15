/*
 * Hands out the process's shared queues and runs parallel loops that block until done. Each queue
 * is created on first use and kept until exit. Apart from main, they are created serial, so work
 * on one of them runs one item at a time, while different queues may overlap.
 */
#include "engine/core/Threads.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark {

const Threads::ExecutionQueue& Threads::main() {
    // The main queue lives for the process; the empty owner only gives it a shared form.
    static const ExecutionQueue queue{std::shared_ptr<dispatch::Queue>(std::shared_ptr<void>(), &dispatch::Queue::main())};
    return queue;
}

const Threads::ExecutionQueue& Threads::rendering() {
    static const ExecutionQueue queue{
        dispatch::Queue::serial("com.vantorel.pemlark.queue.rendering", dispatch::QoS::userInteractive)};
    return queue;
}

const Threads::ExecutionQueue& Threads::export_() {
    static const ExecutionQueue queue{
        dispatch::Queue::serial("com.vantorel.pemlark.queue.export", dispatch::QoS::userInteractive)};
    return queue;
}

const Threads::ExecutionQueue& Threads::userInitiated() {
    static const ExecutionQueue queue{
        dispatch::Queue::serial("com.vantorel.pemlark.queue.user_initiated_serial", dispatch::QoS::userInitiated)};
    return queue;
}

const Threads::ExecutionQueue& Threads::background() {
    static const ExecutionQueue queue{
        dispatch::Queue::serial("com.vantorel.pemlark.queue.background_serial", dispatch::QoS::background)};
    return queue;
}

void Threads::async(const ExecutionQueue& queue, dispatch::Work work) { queue.queue->async(std::move(work)); }

void Threads::sync(const ExecutionQueue& queue, const std::function<void()>& work) { queue.queue->sync(work); }

void Threads::concurrentPerformAndWait(int64_t iterations, bool DEBUG_EXECUTE_SINGLE_THREADED,
                                       const std::function<void(int64_t)>& execute) {
    (void)DEBUG_EXECUTE_SINGLE_THREADED;
    // Checked before the cast below, where -1 would become a huge size_t.
    precondition(iterations >= 0, "Threads::concurrentPerformAndWait: negative iteration count");
    dispatch::Group group;
    // Every enter comes before any work starts, so the count cannot reach zero while iterations
    // are outstanding. Three iterations make three enters and three leaves; zero makes none, and
    // the wait ends at once.
    for (int64_t i = 0; i < iterations; ++i) group.enter();
    dispatch::concurrentPerform(static_cast<size_t>(iterations), [&](size_t i) {
        execute(static_cast<int64_t>(i));
        group.leave();
    });
    // The lambda captures group and execute by reference, so returning before the last leave would
    // leave them dangling.
    group.wait();
}

}  // namespace pemlark
