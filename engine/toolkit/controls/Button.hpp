#pragma once
// The push button of the whole interface: touch phases reported through callbacks, an optional
// background while pressed, and presses ignored when the finger's contact grew past the touch
// radius limit (UIGlobals). Main thread only.
#include "platform/ui/controls/PushButton.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class Button : public ui::PushButton {
public:
    using Callback = std::function<void()>;

    explicit Button(ui::ButtonType type = ui::ButtonType::custom, graphics::Rect frame = {});
    static std::shared_ptr<Button> make(ui::ButtonType type = ui::ButtonType::custom, graphics::Rect frame = {}) {
        return std::make_shared<Button>(type, frame);
    }

    // A lift inside with an acceptable contact.
    Callback onPress;
    Callback onTouchDown;
    // Lifted inside or outside.
    Callback onTouchUp;
    Callback onTouchMoveOutside;
    // Shown while pressed; none keeps the background.
    std::optional<ui::Color> pressBackgroundColor;

    // Each returns this button, for chaining.
    Button& setOnPress(Callback callback);
    Button& setTitleText(std::string title);

    // Points: the largest finger contact radius of the current touch; none without a finger.
    [[nodiscard]] std::optional<double> majorTouchRadius() const { return mMajorTouchRadius; }

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

private:
    // Tells apart nothing saved (none) from a saved background that was none.
    struct OldBackgroundColor {
        std::optional<ui::Color> color;
    };

    void handleTouchDown();
    void handleTouchUpInside();
    void handleTouchUpOutside();
    void handleTouchExit();
    void applyPressBackground();
    void restoreBackground();

    std::optional<OldBackgroundColor> mOriginalBackgroundColor;
    std::optional<double> mMajorTouchRadius;
};

}  // namespace pemlark
