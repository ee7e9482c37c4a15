#pragma once
// The frame-number ruler above the timeline's rows: a horizontally scrolling strip that follows
// the rows' offset and frame width. The timeline owns it. Main thread only.
//
// The timeline places it, keeps its left inset and scroll offset in step and asks it to redraw
// its cells; the numbers, play cursor, loop range and markers are the ruler's own concern.
#include "engine/toolkit/views/SynchronizedScrollView.hpp"
#include "platform/ui/View.hpp"

#include <memory>

namespace pemlark {

class HistoryManager;
class TimelineViewController;

class FrameNumbersView : public ui::View {
public:
    static std::shared_ptr<FrameNumbersView> setUp(const std::shared_ptr<HistoryManager>& history);
    FrameNumbersView();

    std::weak_ptr<TimelineViewController> timeline;
    [[nodiscard]] const std::shared_ptr<SynchronizedScrollView>& scrollView() const { return mScrollView; }
    [[nodiscard]] double leftContentInset() const { return mLeftContentInset; }
    void setLeftContentInset(double inset);
    bool resetsScrollOffsetAfterContentSizeChange = false;

    // The cells for the timeline's frame width and content width.
    void refreshCells();
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }

private:
    std::shared_ptr<SynchronizedScrollView> mScrollView;
    double mLeftContentInset = 1;
    int64_t mRefreshCount = 0;
};

}  // namespace pemlark
