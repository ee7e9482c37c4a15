#include "platform/dispatch/MainTask.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark::dispatch {

void MainTask::promise_type::return_void() {
    state->done = true;
    for (std::coroutine_handle<> awaiting : state->awaiters) Queue::main().async([awaiting] { awaiting.resume(); });
    state->awaiters.clear();
    for (Work& work : state->completions) Queue::main().async(std::move(work));
    state->completions.clear();
}

void MainTask::promise_type::unhandled_exception() noexcept {
    fatalError("dispatch::MainTask: an exception left a main-thread coroutine");
}

void MainTask::onCompletion(Work work) const {
    if (mState->done) Queue::main().async(std::move(work));
    else mState->completions.push_back(std::move(work));
}

void MainQueueYield::await_suspend(std::coroutine_handle<> coroutine) const {
    Queue::main().async([coroutine] { coroutine.resume(); });
}

}  // namespace pemlark::dispatch
