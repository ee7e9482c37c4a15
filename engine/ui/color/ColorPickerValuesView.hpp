#pragma once
// The values page of the colour panel: red, green and blue (0 to 255), hue (degrees), saturation
// and brightness (percent) as labelled gradient sliders, and a hexadecimal input. It keeps no
// colour: every refresh reads the panel's, every edit hands the panel a new HSV colour with its
// gesture's phase. Docked it shows both groups; in the floating panel one group at a time, picked
// by a segmented control. Main thread only.
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/color/ColorPickerViewDelegate.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class EditHistory;
class LabelledSlider;
template <class T>
class SegmentedControl;

enum class ColorPickerValuesSliderGroup : uint8_t { hsb = 0, rgb = 1 };

// 0-1 shown as the nearest 0-255 integer; read as a decimal number over 255. Neither clamps.
class ColorUInt8Format final : public ValueFormat<float> {
public:
    [[nodiscard]] std::string format(const float& value) const override;
    [[nodiscard]] std::optional<float> parse(std::string_view text) const override;
};

// 0-1 shown as whole degrees, truncated, and "°"; read with or without the "°", over 360.
class HueValueFormat final : public ValueFormat<float> {
public:
    [[nodiscard]] std::string format(const float& value) const override;
    [[nodiscard]] std::optional<float> parse(std::string_view text) const override;
};

class ColorPickerValuesView final : public ui::View, public IColorPickerView {
public:
    static constexpr double GROUP_HEIGHT = 155, HEX_HEIGHT = 32, SELECTOR_HEIGHT = 32, SPACING = 18;

    static std::shared_ptr<ColorPickerValuesView> make(const std::shared_ptr<EditHistory>& history);
    ColorPickerValuesView();
    ~ColorPickerValuesView() override;

    std::weak_ptr<ColorPickerViewDelegate> delegate;
    bool floatingPanelMode = false;
    ColorPickerValuesSliderGroup visibleSliderGroupInCompactMode = ColorPickerValuesSliderGroup::hsb;

    // Reads the panel's colour into every control; the page's arrangement follows floatingPanelMode.
    void refresh();
    [[nodiscard]] bool isArrangedForFloatingPanel() const { return mArrangedForFloatingPanel; }

    enum class Slider : uint8_t { red, green, blue, hue, saturation, brightness };
    [[nodiscard]] const std::shared_ptr<LabelledSlider>& slider(Slider which) const { return mSliders[size_t(which)]; }
    [[nodiscard]] const std::shared_ptr<ui::View>& hexInputView() const { return mHexView; }
    [[nodiscard]] const std::shared_ptr<ui::View>& selectorView() const { return mSelectorView; }
    // Commits a typed hexadecimal text as the hex field does at the end of its editing.
    void commitHexText(std::string_view text);
    // The views of the page in their order and visibility, top to bottom.
    [[nodiscard]] std::vector<std::shared_ptr<ui::View>> arrangedViews() const;

    void layoutSubviews() override;

private:
    void edited(Slider which, const ContinuousValue<float>& value);
    [[nodiscard]] std::shared_ptr<ColorPickerViewDelegate> requireDelegate() const;

    std::shared_ptr<LabelledSlider> mSliders[6];
    std::shared_ptr<ui::View> mRGBGroup, mHSVGroup, mHexView, mSelectorView;
    std::shared_ptr<SegmentedControl<ColorPickerValuesSliderGroup>> mSelector;
    std::shared_ptr<void> mHexInput;  // the LabelledInput<RGBColor> behind mHexView
    bool mArrangedForFloatingPanel = false;
};

}  // namespace pemlark
