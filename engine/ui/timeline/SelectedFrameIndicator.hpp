#pragma once
// The mark of the current frame over the timeline's rows: in discrete display an accent outline
// of the frame's column with the selected row outlined inside it and the rest of the column
// tinted; in continuous display a 2-point accent line at the frame's start. It takes no touches.
// The timeline adds it to the rows' scroll view and refreshes it. Main thread only.
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class TimelineViewController;

class SelectedFrameIndicator final : public ui::View, public ThemeRefreshing {
public:
    static std::shared_ptr<SelectedFrameIndicator> make(graphics::Rect frame);
    explicit SelectedFrameIndicator(graphics::Rect frame);

    std::weak_ptr<TimelineViewController> timeline;
    [[nodiscard]] const std::shared_ptr<ui::View>& selectedHighlight() const { return mSelectedHighlight; }
    // The selected highlight, the tints above and below it, the parts above and below.
    [[nodiscard]] const std::vector<std::shared_ptr<ui::View>>& highlightViews() const { return mHighlightViews; }
    [[nodiscard]] const std::shared_ptr<ui::View>& centerLine() const { return mCenterLine; }
    [[nodiscard]] double highlightTop() const { return mHighlightTop; }
    [[nodiscard]] double highlightHeight() const { return mHighlightHeight; }

    void refresh();
    void refreshTheme() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> mSelectedHighlight, mAbove, mBelow, mAboveTint, mBelowTint, mCenterLine;
    std::vector<std::shared_ptr<ui::View>> mHighlightViews;
    double mHighlightTop = 0, mHighlightHeight = 50;
    AutoremovedObservers mObservations;
};

}  // namespace pemlark
