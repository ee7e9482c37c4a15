#pragma once
// An item of the editor's expanding tool-options bar: a view with a title and closures that the
// bar evaluates on every refresh for its highlight, its enabled state, its width and its
// contents. Tools make items and hand them to the editor screen in their controls; the bar
// holds them. Main thread only.
#include "platform/ui/View.hpp"

#include <functional>
#include <string>

namespace pemlark {

class ExpandingToolbarItem : public ui::View {
public:
    // preferredWidth is the frame's width.
    explicit ExpandingToolbarItem(graphics::Rect frame);

    bool compactMode = false;
    double preferredWidth = 0;
    // Replaces preferredWidth when set.
    std::function<double()> dynamicPreferredWidth;
    double compactWidthFactor = 0.6;
    std::function<bool()> tintCondition;
    std::function<bool()> enabledCondition;
    std::function<void()> onRefreshContents;

    [[nodiscard]] const std::string& title() const { return mTitle; }
    void setTitle(std::string title) { mTitle = std::move(title); }
    // The width the bar gives the item: the dynamic width (else the preferred one), times the
    // compact factor in compact mode.
    [[nodiscard]] double width() const;

private:
    std::string mTitle;
};

}  // namespace pemlark
