#include "engine/toolkit/controls/Button.hpp"

namespace pemlark {

Button::Button(ui::ButtonType type, graphics::Rect frame) : ui::Button(type, frame) {
    addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE, [](ui::Control& control) {
        if (auto& press = static_cast<Button&>(control).onPress) press();
    });
}

}  // namespace pemlark
