#pragma once
// A finger in a headless window on the stepped clock: press and hold, move in steps of at most
// 20 points as a finger does, lift. Main thread only.
#include "platform/dispatch/Clock.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <cmath>
#include <cstdint>

namespace pemlark::test {

struct TouchDrag {
    ui::Window& window;
    dispatch::ManualClock& clock;
    graphics::Point finger{};
    uint64_t touch = 0;

    void wait(double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
        window.update();
    }
    void press(graphics::Point p, double hold = 0.6) {
        finger = p;
        ui::test::sendTouch(window, ++touch, ui::TouchPhase::began, p, ui::mediaTime());
        wait(hold);
    }
    void moveTo(graphics::Point p) {
        while (std::hypot(p.x - finger.x, p.y - finger.y) > 20) {
            const double k = 20 / std::hypot(p.x - finger.x, p.y - finger.y);
            finger = {finger.x + (p.x - finger.x) * k, finger.y + (p.y - finger.y) * k};
            wait(0.016);
            ui::test::sendTouch(window, touch, ui::TouchPhase::moved, finger, ui::mediaTime());
        }
        finger = p;
        wait(0.016);
        ui::test::sendTouch(window, touch, ui::TouchPhase::moved, finger, ui::mediaTime());
    }
    void lift(double settle = 1.0) {
        wait(0.016);
        ui::test::sendTouch(window, touch, ui::TouchPhase::ended, finger, ui::mediaTime());
        wait(settle);
    }
};

}  // namespace pemlark::test
