#pragma once
// The work of an export that leaves the main thread: read-back, encoding, muxing, writes, copies
// and zips run in order on the export queue while the run's task waits for them on the main
// thread, and the progress such work advances reaches its observers on the main thread.
#include "engine/core/Threads.hpp"
#include "engine/foundation/Observable.hpp"
#include "engine/foundation/Progress.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <memory>
#include <type_traits>
#include <utility>

namespace pemlark {

// Runs work on the export queue (after the work queued there before) and hands its result to the
// task that awaits the continuation. Await it on its own line.
template <class F>
[[nodiscard]] dispatch::Continuation<std::invoke_result_t<F&>> onExportQueue(F work) {
    dispatch::Continuation<std::invoke_result_t<F&>> done;
    Threads::async(Threads::export_(), [done, work = std::move(work)]() mutable { done.resume(work()); });
    return done;
}

// A progress for work of the export queue that stands for a run's progress of the main thread:
// its values are set on the run's progress from the main queue, in order, and the run's
// cancellation becomes its own each time the work sets a value. Made on the main thread.
class ExportProgressRelay {
public:
    explicit ExportProgressRelay(std::shared_ptr<Progress> target);
    ExportProgressRelay(const ExportProgressRelay&) = delete;
    ExportProgressRelay& operator=(const ExportProgressRelay&) = delete;

    // What the work advances and reads the cancellation of.
    [[nodiscard]] Progress* progress() { return &mLocal; }

private:
    std::shared_ptr<Progress> mTarget;
    Progress mLocal;
    ObservableSubscription mSubscription;
};

}  // namespace pemlark
