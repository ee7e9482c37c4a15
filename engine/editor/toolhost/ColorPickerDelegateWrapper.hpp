#pragma once
// A colour panel client made of closures, for owners that are not one object (a selected path or
// text layer's colours). Its proxy holds it strongly, so it lives as long as the proxy and keeps
// what its closures capture. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class ColorPickerDelegateWrapper final : public ColorPickerDelegate {
public:
    std::weak_ptr<Editor> editor;  // kept for the client; the wrapper never reads it
    std::function<ColorInfo()> primaryColor;
    std::function<ColorInfo()> secondaryColor;  // none: a client of one colour
    std::function<void(const ContinuousValue<ColorInfo>&)> onPrimaryColorChange;
    std::function<void(const ContinuousValue<ColorInfo>&)> onSecondaryColorChange;
    std::function<Rect()> contentRectForNewGradient;  // none: (0, 0, 1000, 1000)
    bool allowsTransparency = false;
    bool allowsGradients = false;
    bool selectInitialSlotBasedOnTransparency = false;

    [[nodiscard]] ColorInfo getPrimaryColor() override {
        return primaryColor ? primaryColor() : ColorInfo{RGBAColor::black, std::nullopt};
    }
    [[nodiscard]] std::optional<ColorInfo> getSecondaryColor() override {
        if (!secondaryColor) return std::nullopt;
        return secondaryColor();
    }
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override {
        if (onPrimaryColorChange) onPrimaryColorChange(color);
    }
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) override {
        if (onSecondaryColorChange) onSecondaryColorChange(color);
    }
    [[nodiscard]] bool colorPickerCanSelectTransparency() override { return allowsTransparency; }
    [[nodiscard]] bool colorPickerCanSelectGradient() override { return allowsGradients; }
    [[nodiscard]] bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override {
        return selectInitialSlotBasedOnTransparency;
    }
    [[nodiscard]] Rect getContentRectForNewGradient() override {
        return contentRectForNewGradient ? contentRectForNewGradient() : ColorPickerDelegate::getContentRectForNewGradient();
    }
};

}  // namespace pemlark
