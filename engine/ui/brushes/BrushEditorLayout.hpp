#pragma once
// The brush editor's three layouts by width: regular; a compact tab column below 1000 points;
// mobile (pad above, the columns below, their top corners rounded) below 736. It pins the
// backdrop, the tab column, the toolbar and the pad for both size classes and switches between
// them as the view's size changes. Owned by its screen, which outlives it; main thread only.
#include "engine/toolkit/layout/LayoutConstraints.hpp"
#include "platform/graphics/Geometry.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class LayoutConstraint;
class View;
}
class BrushEditorViewController;

class BrushEditorLayout {
public:
    // The columns' top corners in the mobile layout.
    static constexpr double MOBILE_TOP_CORNER_RADIUS = 10;

    explicit BrushEditorLayout(BrushEditorViewController& screen) : mScreen(screen) {}

    [[nodiscard]] const MobileConstraintsManager& mobileConstraints() const { return mMobileConstraints; }
    // The toolbar's left edge and the tabbed screen's width in the regular layout; none before
    // activate().
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> toolbarLeftConstraint() const { return mToolbarLeft.lock(); }
    [[nodiscard]] std::shared_ptr<ui::LayoutConstraint> tabbedViewWidthConstraint() const { return mTabbedViewWidth.lock(); }

    // The constraints of both size classes, the regular ones active; after the screen's parts
    // are installed.
    void activate(const std::shared_ptr<ui::View>& backdrop);
    // Regular or mobile by the view's width, compact tab column, the inspector's inset, then the
    // screen's refresh.
    void update();
    // After a layout pass: on a new size the safe-area inset and update(); the pad fits its
    // sketch texture.
    void afterLayout();

private:
    BrushEditorViewController& mScreen;
    MobileConstraintsManager mMobileConstraints;
    std::weak_ptr<ui::LayoutConstraint> mToolbarLeft;
    std::weak_ptr<ui::LayoutConstraint> mTabbedViewWidth;
    graphics::Size mPreviousViewSize;
};

}  // namespace pemlark
