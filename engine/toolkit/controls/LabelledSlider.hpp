#pragma once
// The compound control of settings and property panels that edits one number: a title at the
// top, a text field at the top trailing side showing the value through a ValueFormat and taking
// typed values, and a Slider along the bottom. The owner's model is the truth: refresh() reads it
// through getValue and brings the slider and the field up to date; every change, dragged or
// typed, goes to onValueChanged. Main thread only.
#include "engine/toolkit/controls/Slider.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <limits>
#include <memory>

namespace pemlark {

class TextField;
template <class T>
class ValueFormat;

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui

class LabelledSlider : public ui::View {
public:
    static constexpr double SLIDER_HEIGHT = 31;
    static constexpr double LABEL_HEIGHT = 20;
    static constexpr double LABEL_SPACE_FOR_INPUT = 40;  // the label leaves this free beside the field
    static constexpr double INPUT_MIN_WIDTH = 132;
    static constexpr double INPUT_HEIGHT = 16;
    static constexpr double FONT_SIZE = 14;

    // Around the slider given, styled by styleSlider when style is set; a new styled slider
    // without one.
    static std::shared_ptr<LabelledSlider> make(graphics::Rect frame, std::shared_ptr<Slider> slider = nullptr,
                                                bool style = true);
    // Use make, which builds the parts.
    LabelledSlider(graphics::Rect frame, std::shared_ptr<Slider> slider);
    ~LabelledSlider() override;

    std::function<float()> getValue;
    Slider::OnValueChanged onValueChanged;
    // None: at most one decimal, no suffix, no grouping (defaultFormat).
    std::shared_ptr<const ValueFormat<float>> valueFormat;

    [[nodiscard]] const std::shared_ptr<Slider>& slider() const { return mSlider; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<TextField>& input() const { return mInput; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& labelTopConstraint() const { return mLabelTop; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& labelLeftConstraint() const { return mLabelLeft; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& labelRightConstraint() const { return mLabelRight; }

    // The model's value (the slider's own without getValue) into the slider, and into the field
    // when it or the format object changed since the field was last written.
    void refresh();
    // The slider's value, formatted, into the field (with the same skip).
    void refreshLabel();
    // The end of the field's editing: a finite parsed value goes to the slider unclamped and to
    // onValueChanged as one complete step; then the field shows what the model took.
    void onInputChanged();

    // One shared format for every control without its own.
    [[nodiscard]] static const std::shared_ptr<const ValueFormat<float>>& defaultFormat();

    // Also inside the text field, which may stick out of the bounds.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    void setUp();
    [[nodiscard]] const std::shared_ptr<const ValueFormat<float>>& formatInUse() const;
    [[nodiscard]] bool fieldIsCurrent(float x) const;

    std::shared_ptr<Slider> mSlider;
    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<TextField> mInput;
    std::shared_ptr<ui::LayoutConstraint> mLabelTop, mLabelLeft, mLabelRight;
    float mLastValueForLabelRefresh = -1;
    // Compared by identity; weak, so that a new format at a freed one's address still counts as new.
    std::weak_ptr<const ValueFormat<float>> mLastValueFormatForLabelRefresh;
};

}  // namespace pemlark
