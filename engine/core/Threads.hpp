#pragma once
// The engine's named execution queues and the ways of running work on them. The queues are
// made on first use (thread-safe) and kept for the life of the process. Any thread.
#include "platform/dispatch/Dispatch.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace pemlark {

class Threads {
public:
    Threads() = delete;

    // A dispatch queue; copies share it.
    struct ExecutionQueue {
        std::shared_ptr<dispatch::Queue> queue;
    };

    // The main queue of the process.
    static const ExecutionQueue& main();
    // "com.vantorel.pemlark.queue.rendering", user-interactive.
    static const ExecutionQueue& rendering();
    // "com.vantorel.pemlark.queue.export", user-interactive (`export` is a C++ keyword).
    static const ExecutionQueue& export_();
    // "com.vantorel.pemlark.queue.user_initiated_serial", user-initiated.
    static const ExecutionQueue& userInitiated();
    // "com.vantorel.pemlark.queue.background_serial", background.
    static const ExecutionQueue& background();

    // Submits work and returns at once.
    static void async(const ExecutionQueue& queue, dispatch::Work work);
    // Runs work on the queue and returns once it has run; the caller must not be running on the
    // queue already.
    static void sync(const ExecutionQueue& queue, const std::function<void()>& work);
    // Runs execute(0..iterations-1) in parallel on the worker pool and returns when every call has
    // returned. iterations must not be negative; the debug switch has no effect.
    static void concurrentPerformAndWait(int64_t iterations, bool DEBUG_EXECUTE_SINGLE_THREADED,
                                         const std::function<void(int64_t)>& execute);
};

}  // namespace pemlark
