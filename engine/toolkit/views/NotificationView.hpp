#pragma once
// The transient banner of the editor screen: one line of text that shows at once and fades out.
// The owner places it, writes the label's text and calls show(duration) for each message; a new
// message restarts the cycle. Main thread only.
#include "platform/ui/View.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class Animator;
class Label;
}  // namespace ui

class NotificationView final : public ui::View {
public:
    // Seconds the message stays opaque before it fades.
    static constexpr double HOLD = 0.5;

    // Hidden until the first show.
    explicit NotificationView(graphics::Rect frame = {});
    ~NotificationView() override;

    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::Animator>& animator() const { return mAnimator; }

    // Opaque now, then a fade to nothing over duration seconds, after which the banner hides.
    void show(double duration);

private:
    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<ui::Animator> mAnimator;
};

}  // namespace pemlark
