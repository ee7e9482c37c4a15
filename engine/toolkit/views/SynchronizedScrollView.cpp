/*
 * Keeps the offsets of several scroll views in step. A write through setContentOffset that moves
 * the view starts syncScroll, which trims the move to the permitted axes and then writes the
 * followers. The syncedScrolling flag marks those inner writes, so they neither start another
 * round nor travel on to a follower's own followers.
 */
#include "engine/toolkit/views/SynchronizedScrollView.hpp"

namespace pemlark {

SynchronizedScrollView::SynchronizedScrollView(graphics::Rect frame) : ui::ScrollView(frame) {
    setContentSize({5 * frame.size.width, frame.size.height});
}

std::shared_ptr<SynchronizedScrollView> SynchronizedScrollView::make(graphics::Rect frame) {
    auto view = std::make_shared<SynchronizedScrollView>(frame);
    view->setUp();
    return view;
}

void SynchronizedScrollView::addSyncTarget(const std::shared_ptr<SynchronizedScrollView>& scrollView,
                                           ScrollDirection direction) {
    mTargetScrollViews.push_back({scrollView, direction});
}

void SynchronizedScrollView::setContentOffset(graphics::Point offset) {
    const graphics::Point previous = contentOffset();
    ui::ScrollView::setContentOffset(offset);
    oldContentOffset = previous;
    if (contentOffset() == previous) return;
    if (!syncedScrolling) syncScroll();
}

void SynchronizedScrollView::syncScroll() {
    syncedScrolling = true;
    // Copied first because the nested setContentOffset below overwrites oldContentOffset. With
    // vertical input, a move from (0, 0) to (30, 40) is cut back to (0, 40).
    const graphics::Point now = contentOffset(), old = oldContentOffset;
    graphics::Point limited = now;
    switch (inputScrollDirection) {
        case ScrollDirection::vertical: limited.x = old.x; break;
        case ScrollDirection::horizontal: limited.y = old.y; break;
        case ScrollDirection::all: break;
        case ScrollDirection::none: limited = old; break;
    }
    setContentOffset(limited);
    syncedScrolling = false;
    const graphics::Point mine = contentOffset();
    for (const auto& target : mTargetScrollViews) {
        const auto view = target.scrollView.lock();
        if (!view) continue;
        view->syncedScrolling = true;
        graphics::Point next = mine;
        // The follower keeps its own value on the axis it does not follow: ours at (0, 40) sends a
        // vertical follower at (7, 0) to (7, 40).
        if (target.direction == ScrollDirection::vertical) next.x = view->contentOffset().x;
        else if (target.direction == ScrollDirection::horizontal) next.y = view->contentOffset().y;
        view->setContentOffset(next);
        view->syncedScrolling = false;
        if (view->onDidScroll) view->onDidScroll();
    }
    if (onDidScroll) onDidScroll();
}

}  // namespace pemlark
