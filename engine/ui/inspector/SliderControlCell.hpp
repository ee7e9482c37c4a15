#pragma once
// The row of a number in a range: a labelled slider (title, track, formatted field) bound to its
// control. With an Editor behind the inspector the slider records a whole drag as one undo step.
// Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class LabelledSlider;

class SliderControlCell final : public InspectorControlCell {
public:
    static constexpr double SLIDER_HEIGHT = theme::LABELLED_SLIDER_HEIGHT;

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<LabelledSlider> slider() const { return mSlider.lock(); }
    [[nodiscard]] const std::optional<SliderControl>& control() const { return mControl; }

    void build() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;
    void applyLabelStyle() override;

private:
    std::weak_ptr<LabelledSlider> mSlider;
    std::optional<SliderControl> mControl;
};

}  // namespace pemlark
