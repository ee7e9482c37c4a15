#pragma once
// The pair of round swatches at the top of the colour panel: the primary colour in front on the
// left, the secondary behind it to the right. A tap selects the slot the panel edits (the
// selected one wears a white ring); dragging the primary swatch past half the way onto the
// secondary swaps the two colours. It holds no colour of its own. Main thread only.
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class Button;
class PanGestureRecognizer;
class ViewAnimator;

namespace ui {
class GradientLayer;
}

enum class SelectedColorSlot : uint8_t { primary, secondary };

class PrimarySecondaryColorsViewDelegate {
public:
    virtual ~PrimarySecondaryColorsViewDelegate() = default;
    [[nodiscard]] virtual ColorInfo getPrimaryColorForDisplay() = 0;
    [[nodiscard]] virtual std::optional<ColorInfo> getSecondaryColor() = 0;
    [[nodiscard]] virtual SelectedColorSlot getSelectedColorSlot() = 0;
    virtual void selectPrimaryColorSlot() = 0;
    virtual void selectSecondaryColorSlot() = 0;
    virtual void swapColors() = 0;
};

// One swatch: a solid colour (over a checkerboard when translucent) or a gradient's colours along
// its diagonal.
class CircleColorView final : public ui::View {
public:
    static constexpr double SIDE = 40;
    static std::shared_ptr<CircleColorView> make(graphics::Rect frame);
    explicit CircleColorView(graphics::Rect frame);

    void setColor(const ColorInfo& color);
    [[nodiscard]] const std::shared_ptr<Button>& button() const { return mButton; }
    [[nodiscard]] const std::shared_ptr<ui::View>& colorView() const { return mColorView; }
    [[nodiscard]] const std::shared_ptr<ui::View>& checkerPatternView() const { return mChecker; }
    [[nodiscard]] const std::shared_ptr<ui::GradientLayer>& gradientLayer() const { return mGradient; }

private:
    void ensureCheckerPatternView();
    void ensureGradientLayer();

    std::shared_ptr<ui::View> mColorView;
    std::shared_ptr<ui::GradientLayer> mGradient;
    std::shared_ptr<ui::View> mChecker;
    std::shared_ptr<Button> mButton;
};

class PrimarySecondaryColorsView final : public ui::View {
public:
    static constexpr graphics::Rect PRIMARY_REST{{0, 0}, {40, 40}};
    static constexpr graphics::Rect SECONDARY_REST{{26, 0}, {40, 40}};
    static constexpr double ANIMATION_DURATION = 0.14;

    static std::shared_ptr<PrimarySecondaryColorsView> make(graphics::Rect frame);
    explicit PrimarySecondaryColorsView(graphics::Rect frame);

    std::weak_ptr<PrimarySecondaryColorsViewDelegate> delegate;

    void refresh();
    [[nodiscard]] const std::shared_ptr<CircleColorView>& leftView() const { return mLeft; }
    [[nodiscard]] const std::shared_ptr<CircleColorView>& rightView() const { return mRight; }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& swapRecognizer() const { return mPan; }
    [[nodiscard]] const std::shared_ptr<ViewAnimator>& animator() const { return mAnimator; }

    // The swap drag, as the pan recogniser drives it: began (the touch's x in the view), moved,
    // and released; exposed for the recogniser's closure.
    void dragBegan(double touchX);
    void dragMoved(double touchX);
    void dragEnded(double touchX);

private:
    void animate(bool swap);
    void stopAnimator();

    std::shared_ptr<CircleColorView> mLeft, mRight;
    std::shared_ptr<PanGestureRecognizer> mPan;
    std::shared_ptr<ViewAnimator> mAnimator;
    double mDragOffset = 0;
};

}  // namespace pemlark
