#pragma once
// The start of every thread of the program: the body runs with a stack of its own for the crash
// report (giveThreadCrashStack), so that an overflow on any thread is told.
#include "platform/foundation/Fatal.hpp"

#include <functional>
#include <thread>
#include <utility>

namespace pemlark {

template <class Body>
[[nodiscard]] std::thread startThread(Body&& body) {
    return std::thread([body = std::forward<Body>(body)]() mutable {
        giveThreadCrashStack();
        std::invoke(body);
    });
}

}  // namespace pemlark
