#pragma once
// The editor's horizontal tool-options bar: a row of ExpandingToolbarItems in a stack view inside
// a container. The owning screen creates it once, then on each refresh of its own removes all
// items, sets compactMode, adds the current tool's items, sets custom spacings and calls
// refresh(). Expanding shows the items' titles in a taller container. Main thread only.
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

class ExpandingToolbarItem;

namespace ui {
class StackView;
}  // namespace ui

// The container of the bar's stack.
class ExpandingView : public ui::View {
public:
    explicit ExpandingView(graphics::Rect frame);
    ~ExpandingView() override;

    double disclosureWidth = 87;
    double spacing = 19;

    [[nodiscard]] const std::shared_ptr<ui::StackView>& stackView() const { return mStackView; }

private:
    std::shared_ptr<ui::StackView> mStackView;
};

class ExpandingToolbar : public ui::View {
public:
    static constexpr double COLLAPSED_CONTAINER_HEIGHT = 50;
    static constexpr double EXPANDED_CONTAINER_HEIGHT = 100;
    static constexpr double COMPACT_DISCLOSURE_WIDTH = 50;
    static constexpr double COMPACT_SPACING = 6;
    static constexpr double RIGHT_LAYOUT_MARGIN = 19;

    // Collapsed, with its container.
    static std::shared_ptr<ExpandingToolbar> make(graphics::Rect frame);
    explicit ExpandingToolbar(graphics::Rect frame);
    ~ExpandingToolbar() override;

    double animationDuration = 0.1;  // seconds
    // Applied by refresh().
    bool compactMode = false;
    double preferredDefaultSpacing = 16;
    double preferredDisclosureWidth = 87;
    std::function<void()> onExpansionChanged;
    bool expandable = true;

    [[nodiscard]] bool isExpanded() const { return mExpanded; }
    [[nodiscard]] const std::shared_ptr<ExpandingView>& container() const { return mContainer; }
    [[nodiscard]] const std::vector<std::shared_ptr<ExpandingToolbarItem>>& items() const { return mItems; }

    // 0 when not expandable, else 50 in compact mode and preferredDisclosureWidth otherwise.
    [[nodiscard]] double disclosureWidth() const;
    [[nodiscard]] double defaultSpacing() const { return compactMode ? COMPACT_SPACING : preferredDefaultSpacing; }

    void removeAllItems();
    // Appended to the stack, without refreshing.
    void addItems(const std::vector<std::shared_ptr<ExpandingToolbarItem>>& items);
    void setSpacing(double spacing, const ExpandingToolbarItem& after);
    // Applies the settings and every item's conditions.
    void refresh();
    // isExpanded and onExpansionChanged follow at once.
    void setExpanded(bool expanded);

    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    bool mExpanded = false;
    std::shared_ptr<ExpandingView> mContainer;
    std::vector<std::shared_ptr<ExpandingToolbarItem>> mItems;
};

}  // namespace pemlark
