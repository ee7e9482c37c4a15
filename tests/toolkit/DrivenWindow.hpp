#pragma once
// A window of the test's process on a virtual display, driven by xdotool: each turn of the app's
// loop runs the window's events, then the main queue's work.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/ui/WindowSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace pemlark::test {

struct DrivenWindow {
    DrivenWindow(const std::string& display, ui::InteractiveWindow& shown)
        : window(shown), id(std::to_string(shown.nativeWindowId())), session(display, shown.nativeWindowId(), [this] { turn(); }, {}) {}

    void turn() const {
        window.turn(0.01);
        dispatch::drainMainQueue();
    }
    // Until the window shows the result (a loaded machine may hand it its events late) or a while
    // after the last event was sent, then slides and fades end; what the test reads next decides.
    void drive(const std::string& command, const std::function<bool()>& done) const {
        EXPECT_TRUE(session.xdotool(command)) << command;
        session.waitUntil(done, std::chrono::seconds(5));
        for (int i = 0; i < 30; ++i) turn();
    }

    ui::InteractiveWindow& window;
    // The window's native id, as xdotool's --window takes it.
    const std::string id;
    const ui::test::WindowSession session;
};

}  // namespace pemlark::test
