#pragma once
// The three round buttons at the colour panel's top right that switch the edited colour between
// solid, a linear and a radial gradient. A switch makes the new colour (a gradient from the
// selected stop's colour to opaque black over the client's content rectangle) and sends it as one
// finished change. Shown only to clients that allow gradients. Main thread only.
#include "engine/core/Theme+Refresh.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark {

class Button;
class ColorPickerViewController;

namespace ui {
class GradientLayer;
}

class ColorTypeSelectionView final : public ui::View, public ThemeRefreshing {
public:
    static std::shared_ptr<ColorTypeSelectionView> make(graphics::Rect frame);
    explicit ColorTypeSelectionView(graphics::Rect frame);

    std::weak_ptr<ColorPickerViewController> colorPicker;
    [[nodiscard]] const std::shared_ptr<Button>& solidButton() const { return mSolid; }
    [[nodiscard]] const std::shared_ptr<Button>& linearButton() const { return mLinear; }
    [[nodiscard]] const std::shared_ptr<Button>& radialButton() const { return mRadial; }
    [[nodiscard]] const std::shared_ptr<ui::GradientLayer>& linearGradient() const { return mLinearGradient; }
    [[nodiscard]] const std::shared_ptr<ui::GradientLayer>& radialGradient() const { return mRadialGradient; }

    // Rings the button of the panel's colour type.
    void refreshSelection();
    void refreshTheme() override;

    void solidPressed();
    void linearPressed();
    void radialPressed();

private:
    void gradientPressed(bool radial);

    std::shared_ptr<Button> mSolid, mLinear, mRadial;
    std::shared_ptr<ui::GradientLayer> mLinearGradient, mRadialGradient;
};

}  // namespace pemlark
