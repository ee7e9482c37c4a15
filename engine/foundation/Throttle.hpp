#pragma once
// Throttles a callback on the main thread's run loop (the main dispatch queue). Each call of the
// returned closure replaces the pending one-shot timer: it fires at once when more than interval
// seconds passed since the last firing, else after the full interval. So a burst runs the action
// one interval after its last call, and a steady stream about once per interval. The action gets
// a completion closure; until that is called (from any thread), firings are dropped, so actions
// never overlap. Time is the dispatch clock's (`dispatch::now()`). Call the returned closure on the
// main thread only.
#include <functional>

namespace pemlark {

using ThrottledAction = std::function<void(std::function<void()> completion)>;

std::function<void()> throttle(double interval, ThrottledAction action);

}  // namespace pemlark
