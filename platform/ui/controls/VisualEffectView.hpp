#pragma once
// Material views: a translucent fill of the style's material, lighter or darker with the
// interface style, behind a content view that fills the view and holds the subviews. What lies
// behind shows through the fill; it is not blurred. Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark::ui {

enum class BlurEffectStyle : uint8_t {
    // Following the interface style, thinnest to thickest, and the chrome of bars.
    systemUltraThinMaterial,
    systemThinMaterial,
    systemMaterial,
    systemThickMaterial,
    systemChromeMaterial,
    // Following the interface style: the standard material and a more opaque one.
    regular,
    prominent,
    // Fixed, whatever the interface style.
    extraLight,
    light,
    dark,
};

class BlurEffect {
public:
    explicit BlurEffect(BlurEffectStyle style) : mStyle(style) {}
    static std::shared_ptr<const BlurEffect> make(BlurEffectStyle style) { return std::make_shared<const BlurEffect>(style); }
    [[nodiscard]] BlurEffectStyle style() const { return mStyle; }
    // The fill of the material: a dynamic colour for the styles that follow the interface style.
    [[nodiscard]] Color fill() const;

private:
    BlurEffectStyle mStyle;
};

class VisualEffectView : public View {
public:
    explicit VisualEffectView(std::shared_ptr<const BlurEffect> effect, graphics::Rect frame = {});
    [[nodiscard]] const std::shared_ptr<const BlurEffect>& effect() const { return mEffect; }
    // None shows no fill.
    void setEffect(std::shared_ptr<const BlurEffect> effect);
    // Add subviews here: it fills the view and follows its size.
    [[nodiscard]] const std::shared_ptr<View>& contentView();

protected:
    void didMoveToSuperview() override;

private:
    std::shared_ptr<const BlurEffect> mEffect;
    std::shared_ptr<View> mContentView;
};

}  // namespace pemlark::ui
