#pragma once
// A toolbar item that is a slider over its title. Main thread only.
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"

#include <memory>
#include <string>

namespace pemlark {

class EditHistory;

class ExpandingSliderToolbarItem final : public ExpandingToolbarItem {
public:
    // 206 by 50 points.
    static std::shared_ptr<ExpandingSliderToolbarItem> create(std::string title);
    explicit ExpandingSliderToolbarItem(std::string title);

    [[nodiscard]] const std::shared_ptr<Slider>& slider() const { return mSlider; }
    // The slider's value handler; the item itself, for chaining.
    ExpandingSliderToolbarItem& set(Slider::OnValueChanged onValueChanged);
    // A slider drag becomes one edit group of the history; a history connected before stays.
    void connect(const std::shared_ptr<EditHistory>& history);

private:
    std::shared_ptr<Slider> mSlider;
};

}  // namespace pemlark
