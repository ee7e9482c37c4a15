#pragma once
// The push button of the interface: the platform's button that reports a press (a lift inside)
// to a closure. Main thread only.
#include "platform/ui/Button.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class Button : public ui::Button {
public:
    explicit Button(ui::ButtonType type = ui::ButtonType::custom, graphics::Rect frame = {});
    static std::shared_ptr<Button> make(ui::ButtonType type = ui::ButtonType::system) {
        return std::make_shared<Button>(type);
    }

    // Called at a lift inside.
    std::function<void()> onPress;
};

}  // namespace pemlark
