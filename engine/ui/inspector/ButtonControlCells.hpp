#pragma once
// Rows of buttons and segments: a segmented control the screen built, with an optional small
// label above it; one full-width call-to-action button; several buttons side by side. Main
// thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui
class Button;

class SegmentControlCell final : public InspectorControlCell {
public:
    static constexpr double SEGMENTS_HEIGHT = theme::SEGMENTED_CONTROL_HEIGHT;
    static constexpr double LABELLED_SEGMENTS_TOP = 36;

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::shared_ptr<ui::Label>& formLabel() const { return mFormLabel; }
    [[nodiscard]] const std::optional<SegmentControl>& control() const { return mControl; }

    void build() override;
    // A segmented control already in the cell is left where it is.
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;
    void applyLabelStyle() override;

private:
    std::shared_ptr<ui::Label> mFormLabel;
    std::optional<SegmentControl> mControl;
    std::shared_ptr<ui::LayoutConstraint> mLabelLeft, mLabelRight;
};

class ButtonControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::shared_ptr<Button>& button() const { return mButton; }

    void build() override;
    void configure(const AnyInspectorControl& control) override;

private:
    std::shared_ptr<Button> mButton;
};

class ButtonStackControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::vector<std::shared_ptr<Button>>& buttons() const { return mButtons; }
    [[nodiscard]] const std::optional<ButtonStackControl>& control() const { return mControl; }

    // Keeps its buttons, adding or removing only the difference.
    void configure(const AnyInspectorControl& control) override;

protected:
    // The control's margin in place of the base's 18 points, at every refresh.
    [[nodiscard]] double stackSideMargin() const override;

private:
    std::optional<ButtonStackControl> mControl;
    std::vector<std::shared_ptr<Button>> mButtons;
};

}  // namespace pemlark
