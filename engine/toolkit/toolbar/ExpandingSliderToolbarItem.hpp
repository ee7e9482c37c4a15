#pragma once
// A toolbar item that is a slider over its title; expanded, the slider rises to make room for the
// title. Main thread only.
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"

#include <memory>
#include <string>

namespace pemlark {

class EditHistory;

class ExpandingSliderToolbarItem final : public ExpandingToolbarItem {
public:
    static constexpr graphics::Size SIZE{206, 50};
    static constexpr double EXPANDED_SLIDER_LIFT = -10;  // the slider's centre above the item's

    // 206 by 50 points, shrinking to 0.8 of its width in compact mode.
    static std::shared_ptr<ExpandingSliderToolbarItem> create(std::string title);
    ExpandingSliderToolbarItem();
    ~ExpandingSliderToolbarItem() override;

    [[nodiscard]] const std::shared_ptr<Slider>& slider() const { return mSlider; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& centerYConstraint() const { return mCenterY; }
    // The slider's value handler; the item itself, for chaining.
    ExpandingSliderToolbarItem& set(Slider::OnValueChanged onValueChanged);
    // A slider drag becomes one edit group of the history; a history connected before stays.
    void connect(const std::shared_ptr<EditHistory>& history);

    void expand() override;
    void collapse() override;

protected:
    void setUpContents() override;

private:
    std::shared_ptr<Slider> mSlider;
    std::shared_ptr<ui::LayoutConstraint> mCenterY;
};

}  // namespace pemlark
