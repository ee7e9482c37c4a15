#include "engine/ui/timeline/FrameNumbersView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/ui/LayoutConstraint.hpp"

namespace pemlark {

std::shared_ptr<FrameNumbersView> FrameNumbersView::setUp(const std::shared_ptr<HistoryManager>& history) {
    (void)history;
    auto view = std::make_shared<FrameNumbersView>();
    view->addSubview(view->mScrollView);
    ui::fill(view, view->mScrollView);
    return view;
}

FrameNumbersView::FrameNumbersView() : mScrollView(SynchronizedScrollView::make({})) {
    mScrollView->setTranslatesAutoresizingMaskIntoConstraints(false);
    mScrollView->showsHorizontalScrollIndicator = false;
    mScrollView->showsVerticalScrollIndicator = false;
    mScrollView->inputScrollDirection = SynchronizedScrollView::ScrollDirection::horizontal;
    setBackgroundColor(theme::colors().background_1);
}

void FrameNumbersView::setLeftContentInset(double inset) { mLeftContentInset = inset; }

void FrameNumbersView::refreshCells() { ++mRefreshCount; }

}  // namespace pemlark
