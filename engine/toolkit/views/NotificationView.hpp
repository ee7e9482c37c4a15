#pragma once
// The transient banner of the editor screen: one line of text on a round-cornered plate that
// shows at once, stays half a second and fades out. The owner places it, writes the label's text
// and calls show(duration) for each message. Made with make(); a new message restarts the cycle. Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class Animator;
class Label;
}  // namespace ui

class NotificationView final : public ui::View {
    struct Passkey {};

public:
    static constexpr double PLATE_CORNER_RADIUS = 10;
    static constexpr double LABEL_HEIGHT = 20;
    // Seconds the message stays opaque before it fades.
    static constexpr double HOLD = 0.5;

    // Hidden until the first show.
    static std::shared_ptr<NotificationView> make(graphics::Rect frame = {});
    NotificationView(Passkey, graphics::Rect frame);
    ~NotificationView() override;

    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::View>& plate() const { return mPlate; }
    [[nodiscard]] const std::shared_ptr<ui::Animator>& animator() const { return mAnimator; }

    // Opaque now, then a fade to nothing over duration seconds (ease in and out), after which
    // the banner hides; a running fade stops where it is, without hiding.
    void show(double duration);

private:
    void build();

    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<ui::View> mPlate;
    std::shared_ptr<ui::Animator> mAnimator;
};

}  // namespace pemlark
