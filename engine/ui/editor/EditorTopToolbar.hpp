#pragma once
// The strip along the top of the editor view: on its left a main toolbar with the items the
// editor view chooses, on its right the expanding toolbar with the option buttons of the
// selected tool. Its width follows the visible items (with a compact mode below a threshold);
// views placed below it can follow its expansion. Touches outside both toolbars fall through.
// Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

class EditorViewController;
class ExpandingToolbar;
class ExpandingToolbarItem;
class Toolbar;
class ToolbarItemGroup;

class EditorTopToolbar final : public ui::View {
public:
    static constexpr double HEIGHT = theme::TOOLBAR_HEIGHT;
    static constexpr double EXPANDING_TOOLBAR_WIDTH = 871;
    static constexpr double COMPACT_SPACING = 6;
    static constexpr double BASE_WIDTH = 69;
    static constexpr double COMPACT_EXPANDABLE_BASE_WIDTH = 119;
    static constexpr double EXPANSION_OFFSET = 50;

    struct ExpandingTopToolbarItem {
        std::function<bool()> condition;
        std::vector<std::shared_ptr<ExpandingToolbarItem>> buttons;
        // Custom spacing after the button of that index.
        std::optional<std::unordered_map<int64_t, double>> spacings;
    };
    struct ExpandingBottomConstraint {
        std::shared_ptr<ui::LayoutConstraint> constraint;
        double constant = 0;
    };

    // Builds the structure; call setUp() once it is held by a shared pointer.
    static std::shared_ptr<EditorTopToolbar> make(graphics::Rect frame);
    explicit EditorTopToolbar(graphics::Rect frame);
    ~EditorTopToolbar() override;

    std::weak_ptr<EditorViewController> editorViewController;
    // None: never compact.
    std::optional<double> compactModeWidthThreshold;

    [[nodiscard]] const std::shared_ptr<Toolbar>& mainToolbar() const { return mMainToolbar; }
    [[nodiscard]] const std::shared_ptr<ExpandingToolbar>& expandingToolbar() const { return mExpandingToolbar; }
    [[nodiscard]] const std::vector<ExpandingTopToolbarItem>& expandingToolbarItems() const { return mItems; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& expandingToolbarWidth() const { return mWidth; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& constraintForVisibleExpandingToolbar() const {
        return mVisible;
    }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& constraintForHiddenExpandingToolbar() const {
        return mHidden;
    }
    [[nodiscard]] const std::vector<ExpandingBottomConstraint>& expandingBottomConstraints() const {
        return mBottomConstraints;
    }

    // The main toolbar's groups and the expanding items, then refresh().
    void configure(std::vector<std::shared_ptr<ToolbarItemGroup>> mainItems,
                   std::vector<ExpandingTopToolbarItem> expandingToolbarItems);
    void setExpandingToolbarItems(std::vector<ExpandingTopToolbarItem> items) { mItems = std::move(items); }
    // The main toolbar, then the expanding toolbar's visible items, width and constraints.
    void refresh();
    // Whether the width of this view counts as compact now.
    [[nodiscard]] bool isCompact() const;
    // anchor = this view's bottom + constant (+ 50 while the expanding toolbar is expanded);
    // recorded, returned inactive.
    std::shared_ptr<ui::LayoutConstraint> expandingBottomConstraint(ui::LayoutYAxisAnchor anchor, double constant);
    // The expansion changed: the editor refreshes its layout and the recorded constraints move.
    void expansionChanged();

    // Inside the main toolbar, or inside the expanding toolbar's container.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    void setUp();

    std::shared_ptr<Toolbar> mMainToolbar;
    std::shared_ptr<ExpandingToolbar> mExpandingToolbar;
    std::shared_ptr<ui::LayoutConstraint> mVisible, mHidden, mWidth;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> mExpandingToolbarConstraints;
    std::vector<ExpandingTopToolbarItem> mItems;
    std::vector<ExpandingBottomConstraint> mBottomConstraints;
};

}  // namespace pemlark
