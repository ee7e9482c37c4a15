#pragma once
// The editor's horizontal tool-options bar: a row of ExpandingToolbarItems laid out by a stack
// view inside a masked container, with a disclosure triangle at its left end. Collapsed, one row
// 50 points high of 40-point items with hidden titles; opening the triangle grows the container
// to 100 and the items to 60, showing their titles, and the container's mask turns the grown
// part into a panel hanging below the bar while the disclosure column stays one row high. The
// owning screen creates it once, then on each refresh of its own removes all items, sets
// compactMode, adds the current tool's items, sets custom spacings and calls refresh(). Main
// thread only.
//
//   (0,0) ┌──────────────────────────────┐ (W,0)
//         │ ▸    item   item   item       │
//   (0,50)╲                               │      the mask at H = 100: the S-curve from (44, H)
//          ╲_(44,H)_______________________│(W,H) to (0, 50) cuts away the disclosure column
#include "engine/core/Theme+Metrics.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

class DisclosureTriangleView;
class ExpandingToolbarItem;

namespace ui {
class Animator;
class LayoutConstraint;
class ShapeLayer;
class StackView;
}  // namespace ui

// The outline of the container's mask for its width and height (see the drawing above).
[[nodiscard]] graphics::Path expandingToolbarMaskPath(double width, double height);

// The masked container of the bar's stack; private to the bar, named for tests.
class ExpandingView : public ui::View {
public:
    explicit ExpandingView(graphics::Rect frame);
    ~ExpandingView() override;
    // The stack and the mask, once shared (constraints name the view).
    void setUp();

    double disclosureWidth = 87;
    double spacing = 19;
    // The height the mask is drawn for.
    double height = 0;

    [[nodiscard]] const std::shared_ptr<ui::ShapeLayer>& shapeLayer() const { return mShapeLayer; }
    [[nodiscard]] const std::shared_ptr<ui::StackView>& stackView() const { return mStackView; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& stackViewLeftConstraint() const { return mStackLeft; }

    // The mask for the stored height, moving there over the duration.
    void updateMask(double animationDuration);
    void layoutSubviews() override;

private:
    void placeMask();

    std::shared_ptr<ui::ShapeLayer> mShapeLayer;
    std::shared_ptr<ui::StackView> mStackView;
    std::shared_ptr<ui::LayoutConstraint> mStackLeft;
};

class ExpandingToolbar : public ui::View {
public:
    static constexpr double COLLAPSED_CONTAINER_HEIGHT = theme::TOOLBAR_HEIGHT;
    static constexpr double EXPANDED_CONTAINER_HEIGHT = 100;
    static constexpr double COMPACT_DISCLOSURE_WIDTH = 50;
    static constexpr double COMPACT_SPACING = 6;
    static constexpr double RIGHT_LAYOUT_MARGIN = 19;
    static constexpr double DISCLOSURE_X = 20, COMPACT_DISCLOSURE_X = 10;

    // Collapsed, with its container and triangle.
    static std::shared_ptr<ExpandingToolbar> make(graphics::Rect frame);
    // Use make, which builds the parts.
    explicit ExpandingToolbar(graphics::Rect frame);
    ~ExpandingToolbar() override;

    double animationDuration = 0.1;  // seconds of every bar and item animation
    // Applied by refresh().
    bool compactMode = false;
    double preferredDefaultSpacing = 16;
    double preferredDisclosureWidth = 87;
    std::function<void()> onExpansionChanged;
    // Set once, before the first refresh: refresh hides the triangle when it is off and never
    // shows it again.
    bool expandable = true;

    [[nodiscard]] bool isExpanded() const { return mExpanded; }
    [[nodiscard]] const std::shared_ptr<DisclosureTriangleView>& disclosureButton() const { return mDisclosure; }
    [[nodiscard]] const std::shared_ptr<ExpandingView>& container() const { return mContainer; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& containerHeight() const { return mContainerHeight; }
    [[nodiscard]] const std::shared_ptr<ui::Animator>& animator() const { return mAnimator; }
    [[nodiscard]] const std::vector<std::shared_ptr<ExpandingToolbarItem>>& items() const { return mItems; }

    // 0 when not expandable, else 50 in compact mode and preferredDisclosureWidth otherwise.
    [[nodiscard]] double disclosureWidth() const;
    [[nodiscard]] double defaultSpacing() const { return compactMode ? COMPACT_SPACING : preferredDefaultSpacing; }
    [[nodiscard]] double rightLayoutMargin() const { return RIGHT_LAYOUT_MARGIN; }

    void removeAllItems();
    // Appended to the stack, without refreshing.
    void addItems(const std::vector<std::shared_ptr<ExpandingToolbarItem>>& items);
    void setSpacing(double spacing, const ExpandingToolbarItem& after);
    // Applies the settings and every item's conditions.
    void refresh();
    // Each item's highlight, enabled state, dynamic width and contents.
    void refreshItems();
    // Every item expanded or collapsed as the triangle stands, each laid out at once.
    void updateItemExpansion();
    // Animated; isExpanded and onExpansionChanged follow at once.
    void setExpanded(bool expanded);

    // The container's answer: the expanded panel below the bar's bounds takes touches.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    void setUp();
    void expandContents();
    void collapseContents();
    void setContainerHeight(double height);

    bool mExpanded = false;
    std::shared_ptr<DisclosureTriangleView> mDisclosure;
    std::shared_ptr<ExpandingView> mContainer;
    std::shared_ptr<ui::Animator> mAnimator;
    std::shared_ptr<ui::LayoutConstraint> mContainerHeight;
    std::vector<std::shared_ptr<ExpandingToolbarItem>> mItems;
};

}  // namespace pemlark
