#pragma once
// A toolbar item of two buttons side by side over one title: two icons, each half of the item a
// touch target whose icon shrinks while pressed. It keeps its width in compact mode. Main thread
// only.
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"

#include <functional>
#include <memory>
#include <string>

namespace pemlark {

class Button;

namespace ui {
class Animator;
class Image;
class ImageView;
}  // namespace ui

class DoubleToolbarButton final : public ExpandingToolbarItem {
public:
    static constexpr graphics::Size SIZE{120, 40};
    static constexpr double PRESSED_ALPHA = 0.6, PRESSED_SCALE = 0.8;

    static std::shared_ptr<DoubleToolbarButton> create(std::shared_ptr<const ui::Image> leftImage,
                                                       std::shared_ptr<const ui::Image> rightImage, std::string title);
    DoubleToolbarButton();
    ~DoubleToolbarButton() override;

    [[nodiscard]] const std::shared_ptr<Button>& leftButton() const { return mLeftButton; }
    [[nodiscard]] const std::shared_ptr<Button>& rightButton() const { return mRightButton; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& leftImage() const { return mLeftImage; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& rightImage() const { return mRightImage; }

    // The press closures; the item itself, for chaining.
    DoubleToolbarButton& setOnLeftPress(std::function<void()> onPress);
    DoubleToolbarButton& setOnRightPress(std::function<void()> onPress);

    // The press animations (while the item is in a bar).
    void setLeftToPressed();
    void setRightToPressed();
    void setTransformToNormal();

protected:
    void setUpContents() override;

private:
    void press(const std::shared_ptr<ui::ImageView>& image);

    std::shared_ptr<Button> mLeftButton, mRightButton;
    std::shared_ptr<ui::ImageView> mLeftImage, mRightImage;
    std::shared_ptr<ui::LayoutConstraint> mLeftImageLeft, mRightImageRight;
    std::shared_ptr<ui::Animator> mPressAnimator;
};

}  // namespace pemlark
