#pragma once
// A headless window for the widgets' touch tests, with one contact's samples sent at chosen
// times on the dispatch clock (stepped by hand).
#include "platform/dispatch/Clock.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/window/Window.hpp"

#include <chrono>
#include <memory>

namespace pemlark::toolkittest {

struct TouchWindow {
    explicit TouchWindow(graphics::Size size = {400, 300}) : window(std::make_shared<ui::Window>(size, 1)) {
        window->update();
    }

    // One sample of contact 1 at the current clock time, after stepping the clock by `after`.
    // A sample `late` old when it is handled (a busy program) carries the time it was taken.
    void touch(ui::TouchPhase phase, graphics::Point p, std::chrono::milliseconds after = std::chrono::milliseconds(10),
               ui::TouchType type = ui::TouchType::direct, double majorRadius = 10,
               std::chrono::milliseconds late = std::chrono::milliseconds(0)) {
        clock.advance(after);
        const double now = std::chrono::duration<double>(clock.now() - late).count();
        ui::TouchSample s;
        s.timestamp = now;
        s.preciseLocation = p;
        s.type = type;
        s.majorRadius = majorRadius;
        const ui::TouchInput input{1, phase, {s}, std::nullopt};
        window->sendTouches(now, {&input, 1});
    }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
};

}  // namespace pemlark::toolkittest
