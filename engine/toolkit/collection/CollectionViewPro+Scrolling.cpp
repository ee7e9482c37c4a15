// Scrolling to an item, the offset clamp, and auto-scrolling while a finger nears an edge.
#include "engine/toolkit/collection/CollectionViewPro+Private.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <algorithm>

namespace pemlark {
namespace {

constexpr double AUTO_SCROLL_INTERVAL = 0.016;  // seconds per tick
// Overshoot into the margin, in points, is divided by this to give points per tick: with a speed
// factor of 1, a finger 50 points inside the margin moves the content 2 points per tick, about 125
// points per second.
constexpr double AUTO_SCROLL_SPEED_DIVISOR = 25;

// Expects max to be at least 0, which the callers ensure with std::max. For max 100, -5 gives 0,
// 40 stays 40 and 120 gives 100.
double clampedAxis(double v, double max) { return v > 0 ? std::min(v, max) : 0; }

}  // namespace

void clampContentOffsetToContentSize(ui::ScrollView& scrollView) {
    const graphics::Size c = scrollView.contentSize(), b = scrollView.bounds().size;
    const graphics::Point o = scrollView.contentOffset();
    // Content smaller than the bounds has a scroll range of 0, not a negative one: 300 points of
    // content in 500 points of bounds puts that axis at offset 0.
    scrollView.setContentOffset({clampedAxis(o.x, std::max(c.width - b.width, 0.0)),
                                 clampedAxis(o.y, std::max(c.height - b.height, 0.0))},
                                false);
}

void CollectionViewPro::scrollTo(const GUID& id, bool ignoreIfPartiallyVisible, ScrollAlignment alignment,
                                 bool animated) {
    const ItemAttributes* a = mLayoutState.find(id);
    if (!a) return;
    ui::ScrollView& scroll = requireScrollView();
    graphics::Rect f = a->frame;
    if (ignoreIfPartiallyVisible && overlaps(graphics::Rect{scroll.contentOffset(), scroll.bounds().size}, f)) return;
    // Cutting the height keeps the origin, so an item 900 tall in a view 600 tall asks for its
    // first 600 points. An item that already fits gives the same rect as auto_.
    if (alignment == ScrollAlignment::topEdge) f.size.height = std::min(f.size.height, bounds().size.height);
    scroll.scrollRectToVisible(f, animated);
}

graphics::Point CollectionViewPro::autoScrollVelocity(graphics::Point p) const {
    const double mx = options.dragAutoScrollMargin.x, my = options.dragAutoScrollMargin.y;
    const double k = options.dragAutoScrollSpeedFactor;
    const double X = bounds().maxX(), Y = bounds().maxY();
    // Speed grows linearly with depth into the margin and has no upper cap, so a finger beyond the
    // edge scrolls faster still. With max 400, margin 80 and factor 1, position 390 gives (390 -
    // 320) / 25 = 2.8. Where both margins cover a point, the low edge wins.
    const auto axis = [k](double v, double m, double max) {
        if (v < m) return -(m - v) * k / AUTO_SCROLL_SPEED_DIVISOR;
        if (v > max - m) return (v - (max - m)) * k / AUTO_SCROLL_SPEED_DIVISOR;
        return 0.0;
    };
    return {axis(p.x, mx, X), axis(p.y, my, Y)};
}

void CollectionViewPro::trackForAutoScroll(ui::GestureRecognizer& rec, bool verticalScrollEnabled) {
    // There is one context at a time: the earlier recogniser target and timer have to go before
    // the new context replaces the one that can undo them.
    endAutoScroll();
    auto context = std::make_unique<AutoScrollContext>();
    context->rec = rec.weak_from_this();
    // Held weakly by both closures, so neither the recogniser nor the timer keeps the view alive.
    std::weak_ptr<CollectionViewPro> weak = sharedSelf();
    context->collectionView = weak;
    context->targetId = rec.addTarget([weak](ui::GestureRecognizer& r) {
        auto view = weak.lock();
        if (!view || !view->mAutoScrollContext) return;
        // The callback just stores the speed and tick() does the moving, so the content keeps
        // scrolling while the finger rests near an edge and sends no events.
        view->mAutoScrollContext->scrollVelocity = view->autoScrollVelocity(r.location(view.get()));
        using S = ui::GestureRecognizer::State;
        if (r.state() == S::ended || r.state() == S::cancelled || r.state() == S::failed) view->endAutoScroll();
    });
    context->scrollTimer = ui::Timer::scheduledTimer(AUTO_SCROLL_INTERVAL, true, [weak, verticalScrollEnabled](ui::Timer&) {
        if (auto view = weak.lock()) view->tick(verticalScrollEnabled);
    });
    mAutoScrollContext = std::move(context);
}

void CollectionViewPro::tick(bool verticalScrollEnabled) {
    if (!mAutoScrollContext) return;
    const graphics::Point v = mAutoScrollContext->scrollVelocity;
    if (v.x == 0 && v.y == 0) return;
    ui::ScrollView& scroll = requireScrollView();
    const graphics::Size c = scroll.contentSize(), b = bounds().size;
    const graphics::Point o = scroll.contentOffset();
    const double maxX = std::max(c.width - b.width, 0.0), maxY = std::max(c.height - b.height, 0.0);
    // With vertical scrolling off, y gets no velocity but is still clamped to the content.
    scroll.setContentOffset({clampedAxis(o.x + v.x, maxX), clampedAxis(verticalScrollEnabled ? o.y + v.y : o.y, maxY)},
                            false);
}

void CollectionViewPro::endAutoScroll() {
    if (!mAutoScrollContext) return;
    // Moved out first, so the member is already null if removing the target or stopping the timer
    // leads back here, and the target id stays readable until both are done.
    auto context = std::move(mAutoScrollContext);
    if (auto rec = context->rec.lock()) rec->removeTarget(context->targetId);
    if (context->scrollTimer) context->scrollTimer->invalidate();
}

bool CollectionViewPro::isAutoScrolling() const { return mAutoScrollContext != nullptr; }

}  // namespace pemlark
