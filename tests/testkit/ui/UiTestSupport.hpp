#pragma once
// Synthetic touch input for a headless window: one contact's samples as the input device would
// report them, sent as touch events at chosen media-clock times; views found by their
// accessibility identifiers.
#include "platform/ui/window/Window.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark::ui::test {

// A window of the size and scale holding a plain view at its origin, of the window's size or the one given.
inline std::pair<std::shared_ptr<Window>, std::shared_ptr<View>> viewInWindow(graphics::Size size, double scale,
                                                                             std::optional<graphics::Size> viewSize = {}) {
    auto window = std::make_shared<Window>(size, scale);
    auto view = std::make_shared<View>(graphics::Rect{{0, 0}, viewSize.value_or(size)});
    window->addSubview(view);
    return {window, view};
}

inline TouchSample touchSample(graphics::Point p, double time, TouchType type = TouchType::direct, double force = 0,
                               double maximumForce = 0) {
    TouchSample s;
    s.timestamp = time;
    s.preciseLocation = p;
    s.type = type;
    s.force = force;
    s.maximumPossibleForce = maximumForce;
    return s;
}

// One contact's event with a single sample.
inline void sendTouch(Window& window, uint64_t id, TouchPhase phase, graphics::Point p, double time,
                      TouchType type = TouchType::direct) {
    const TouchInput input{id, phase, {touchSample(p, time, type)}, std::nullopt};
    window.sendTouches(time, {&input, 1});
}

// A tap: one contact's touch down and up at one place and time.
inline void sendTap(Window& window, uint64_t id, graphics::Point p, double time) {
    sendTouch(window, id, TouchPhase::began, p, time);
    sendTouch(window, id, TouchPhase::ended, p, time);
}

// A mouse click: a press and a lift of the buttons at one place, with the modifiers held.
inline void sendClick(Window& window, uint64_t id, graphics::Point p, double time,
                      uint8_t buttonMask = EVENT_BUTTON_MASK_PRIMARY, uint32_t modifierFlags = 0) {
    for (const TouchPhase phase : {TouchPhase::began, TouchPhase::ended}) {
        const TouchInput input{id, phase, {touchSample(p, time, TouchType::pencil)}, std::nullopt, buttonMask, modifierFlags};
        window.sendTouches(time, {&input, 1});
        time += 0.05;
    }
}

// Several contacts in one event, each with a single sample of the same type.
struct ContactStep {
    uint64_t id;
    TouchPhase phase;
    graphics::Point p;
};
inline void sendTouches(Window& window, double time, std::initializer_list<ContactStep> steps,
                        TouchType type = TouchType::direct) {
    std::vector<TouchInput> inputs;
    for (const ContactStep& s : steps) inputs.push_back({s.id, s.phase, {touchSample(s.p, time, type)}, std::nullopt});
    window.sendTouches(time, inputs);
}

// The first view of root's tree, root included, depth first, whose accessibility identifier is
// id; none when there is none.
inline View* findViewByAccessibilityIdentifier(View& root, std::string_view id) {
    if (root.accessibilityIdentifier() == id) return &root;
    for (const auto& v : root.subviews())
        if (View* found = findViewByAccessibilityIdentifier(*v, id)) return found;
    return nullptr;
}

}  // namespace pemlark::ui::test
