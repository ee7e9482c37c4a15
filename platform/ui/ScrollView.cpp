/*
 * Scrolls by moving the origin of the view's bounds in answer to its own pan recogniser. make
 * builds the view and then calls setUp, because the handler needs a weak reference that exists
 * only once a shared_ptr owns the view.
 */
#include "platform/ui/ScrollView.hpp"

#include "platform/ui/GestureRecognizers.hpp"

#include <algorithm>

namespace pemlark::ui {

ScrollView::ScrollView(graphics::Rect frame) : View(frame), mPan(std::make_shared<PanGestureRecognizer>()) {
    setClipsToBounds(true);
}

ScrollView::~ScrollView() = default;

std::shared_ptr<ScrollView> ScrollView::make(graphics::Rect frame) {
    auto view = std::make_shared<ScrollView>(frame);
    view->setUp();
    return view;
}

void ScrollView::setUp() {
    std::weak_ptr<View> weak = weak_from_this();
    // The view owns the recogniser, which keeps this handler, so a strong capture would form a
    // cycle.
    mPan->addTarget([weak](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->pan();
    });
    addGestureRecognizer(mPan);
}

// Takes the offset as given; only panning clamps it to the content.
void ScrollView::setContentOffset(graphics::Point offset) {
    graphics::Rect b = bounds();
    b.origin = offset;
    setBounds(b);
}

bool ScrollView::isScrollEnabled() const { return mPan->isEnabled(); }

void ScrollView::setScrollEnabled(bool enabled) { mPan->setEnabled(enabled); }

void ScrollView::pan() {
    if (mPan->state() == GestureRecognizer::State::began) mPanStartOffset = contentOffset();
    if (mPan->state() != GestureRecognizer::State::began && mPan->state() != GestureRecognizer::State::changed) return;
    const graphics::Point t = mPan->translation(nullptr);
    // Content smaller than the bounds gives 0, which pins the offset and keeps the upper limit of
    // std::clamp from falling below the lower. Content 1000 wide in 300 allows 0 to 700; from 100,
    // a drag of -50 scrolls to 150.
    const double maxX = std::max(0.0, mContentSize.width - bounds().width());
    const double maxY = std::max(0.0, mContentSize.height - bounds().height());
    setContentOffset({std::clamp(mPanStartOffset.x - t.x, 0.0, maxX), std::clamp(mPanStartOffset.y - t.y, 0.0, maxY)});
}

}  // namespace pemlark::ui
