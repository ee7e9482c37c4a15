#pragma once
// Three small views the screens reuse: the disclosure triangle of collapsible rows (a tap turns
// it a quarter and reports the new state), the round colour swatch over a checkerboard showing a
// colour or a diagonal gradient, and the standard list row (an icon and a title, highlighted while
// touched and when selected). Main thread only.
#include "engine/foundation/Color.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Animator;
class PushButton;
class GradientLayer;
class Image;
class ImageView;
class LayoutConstraint;
class Label;
class StackView;
}  // namespace ui

class DisclosureTriangleView : public ui::View {
public:
    // Made with its button; use through std::make_shared.
    static std::shared_ptr<DisclosureTriangleView> make();
    DisclosureTriangleView();

    std::function<void(bool)> valueDidChange;
    [[nodiscard]] bool isOpen() const { return mOpen; }
    // A quarter turn when open (pointing down), none when closed (pointing right); 0.2 s with
    // damping 0.9 when animated. The callback hears the new state before any animation.
    void set(bool open, bool animated, bool notifyChange);
    void toggle();
    [[nodiscard]] const std::shared_ptr<ui::PushButton>& button() const { return mButton; }
    [[nodiscard]] ui::Color buttonTint() const;
    void setButtonTint(ui::Color tint);

private:
    bool mOpen = false;
    std::shared_ptr<ui::PushButton> mButton;
    std::shared_ptr<ui::Animator> mAnimator;
};

// The checkerboard that shows through transparent colours: 8-point squares, white and light grey.
[[nodiscard]] const std::shared_ptr<const ui::Image>& checkerPatternImage();

class ColorButtonView : public ui::View {
public:
    explicit ColorButtonView(graphics::Rect frame = {});

    // Shows the solid colour; the owner sets its background (and clears a gradient).
    [[nodiscard]] const std::shared_ptr<ui::View>& colorView() const { return mColorView; }
    [[nodiscard]] std::shared_ptr<ui::GradientLayer> gradientLayer() const { return mGradientLayer.lock(); }
    // A diagonal gradient of the colours; the layer is made once and reused. Call once shared.
    void setGradient(const std::vector<RGBAColor>& colors);
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> mColorView;
    std::weak_ptr<ui::GradientLayer> mGradientLayer;
};

// The row of lists and action menus, a collection view cell. Selection is as the collection view
// sets it.
class ListCellView : public CollectionViewProCell {
public:
    // Set up as a cell (its tap recogniser) with its stack of icon and title.
    static std::shared_ptr<ListCellView> make(graphics::Rect frame = {});
    explicit ListCellView(graphics::Rect frame = {});

    ui::Color touchDownHighlightColor;
    ui::Color selectionHighlightColor;
    [[nodiscard]] bool isSelected() const { return mSelected; }
    // The secondary flag is ignored.
    void setSelected(bool selected, bool secondary = false) override;
    // Subclasses change the row's side margins.
    [[nodiscard]] virtual ui::EdgeInsets stackInsets() const { return {0, 8, 0, 8}; }

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& imageView() const { return mImageView; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    // The stack arranges its views within these margins.
    void setStackMargins(ui::EdgeInsets margins);

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

protected:
    void geometryDidChange() override;
    // Adds the stack of icon and title; once the cell is shared (make does it). A row nested in
    // another cell calls only this, leaving taps to that cell.
    void buildStack();

private:
    void saveDefaultBackground();

    std::shared_ptr<ui::ImageView> mImageView;
    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<ui::StackView> mStack;
    std::shared_ptr<ui::LayoutConstraint> mIconWidth;
    // Taken from the cell the first time it is needed (and while it has none).
    std::optional<ui::Color> mDefaultBackgroundColor;
    bool mSelected = false;
};

}  // namespace pemlark
