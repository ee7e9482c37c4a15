/*
 * Draws a hollow frame with a handle at either end and turns the pan events of a handle into frame
 * numbers for its onDrag callback. make() has to build the view, because setUp() needs a handle
 * already owned by a shared pointer; setTimeline() must follow, since handleDrag() does nothing
 * without a timeline. The handles share no state directly: the retiming flag of the timeline's
 * dragAndDrop() tells one that another drag is under way, and handleDrag() sets it at the start
 * and clears it at the end.
 */
#include "engine/ui/timeline/DrawingRetimingHandles.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/ui/timeline/TimelineDragAndDrop.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>

namespace pemlark {
namespace {

using State = ui::GestureRecognizer::State;

// The radius is cut to half the shorter side and to no less than 0, so that the corner arcs cannot
// overlap: a 10 by 30 rectangle with radius 8 gets 5. The outline is a closed subpath, so a second
// call on the same path can cut a hole under the even-odd rule.
void addRoundedRect(graphics::Path& path, graphics::Rect r, double radius) {
    radius = std::max(0.0, std::min({radius, r.size.width / 2, r.size.height / 2}));
    path.moveTo({r.minX() + radius, r.minY()});
    path.addArcToPoint({r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, radius);
    path.addArcToPoint({r.maxX(), r.maxY()}, {r.minX(), r.maxY()}, radius);
    path.addArcToPoint({r.minX(), r.maxY()}, {r.minX(), r.minY()}, radius);
    path.addArcToPoint({r.minX(), r.minY()}, {r.maxX(), r.minY()}, radius);
    path.closeSubpath();
}

}  // namespace

DrawingRetimingHandles::RetimingHandle::RetimingHandle() {
    mDragIndicator = std::make_shared<ui::Layer>();
    mDragIndicator->setFrame({{4, 19}, {4, 13}});
    mDragIndicator->setCornerRadius(2);
    layer().addSublayer(mDragIndicator);
}

// Kept out of the constructor because shared_from_this() works only once a shared pointer owns the
// handle. The touch is measured in the rows' scroll view, hence in the content's coordinates, and
// counts as 0 without one.
void DrawingRetimingHandles::RetimingHandle::setUp() {
    auto rec = std::make_shared<PanGestureRecognizer>([this](PanGestureRecognizer& r) {
        const auto t = timeline.lock();
        const auto rows = t ? t->rows() : nullptr;
        const auto scroll = rows ? rows->scrollView() : nullptr;
        handleDrag(scroll ? r.location(scroll.get()).x : 0, r.state());
    });
    mDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options::simultaneous);
    rec->setDelegate(mDelegate);
    addGestureRecognizer(rec);
    mDragRec = rec;
    applyThemeColors();
    const std::weak_ptr<RetimingHandle> weak = std::static_pointer_cast<RetimingHandle>(shared_from_this());
    observeThemeChanges(std::static_pointer_cast<ThemeRefreshing>(weak.lock()), observations);
}

void DrawingRetimingHandles::RetimingHandle::applyThemeColors() {
    mDragIndicator->setBackgroundColor(themeCGColor(theme::colors().retimingHandle));
}

void DrawingRetimingHandles::RetimingHandle::layoutSubviews() {
    ui::View::layoutSubviews();
    mDragIndicator->setFrame({{4, 19}, {4, 13}});
}

// Touches count 6 points beyond either side but not above or below: a 12-point handle answers from
// x = -6 to 18.
bool DrawingRetimingHandles::RetimingHandle::pointInside(graphics::Point p, const ui::Event*) const {
    const graphics::Rect b = bounds();
    return p.x >= b.minX() - HIT_SLOP && p.x <= b.maxX() + HIT_SLOP && p.y >= b.minY() && p.y <= b.maxY();
}

void DrawingRetimingHandles::RetimingHandle::handleDrag(double contentX, ui::GestureRecognizer::State state) {
    const auto t = timeline.lock();
    if (!t) return;
    const double w = t->singleFrameWidth();
    const double l = timelineLeftInset(*t);
    // Asked for as a left edge on both handles; the right handle takes 1 off further down to get
    // the last frame.
    int64_t frame = timeline::retimeFrameAtX(contentX, l, w, Edge::left);
    const ContinuousInputState input = continuousInputState(state);
    // The flag is set but not by this handle, so some other handle is being dragged.
    const bool otherBusy = t->dragAndDrop().isRetiming() && !isDragging;
    const auto rows = t->rows();
    const bool blocked = t->taps().multiselectionHighlight().has_value() || (rows && rows->hasDragSession()) ||
                         t->taps().isChangingTimelineZoom();
    const auto rec = mDragRec.lock();
    if ((input == ContinuousInputState::began || input == ContinuousInputState::changed) && (blocked || otherBusy)) {
        if (rec) cancel(*rec);
        return;
    }
    // A cancellation here must not reach the ending code, which would clear the flag and restore
    // scrolling under the drag that is still running.
    if (input == ContinuousInputState::cancelled && otherBusy) return;

    const auto scroll = rows ? rows->scrollView() : nullptr;
    if (input == ContinuousInputState::began) {
        if (scroll) scroll->setScrollEnabled(false);
        t->dragAndDrop().setRetiming(true);
        if (rows && rec) rows->trackForAutoScroll(*rec, false);
        isDragging = true;
        const auto editor = t->editor();
        if (editor && editor->editState().magneticTimeline) {
            timeline::RetimeSnappingContext s;
            s.frameThreshold = timeline::snapThreshold(w);
            const bool right = edge == Edge::right;
            s.snapFrames = t->dragAndDrop().snapFrames(getDrawingId ? getDrawingId() : std::nullopt, right ? -1 : 0, right ? 0 : 1, false);
            snapping = std::move(s);
        } else {
            snapping.reset();
        }
    }
    if (edge == Edge::right) frame -= 1;
    if (snapping) frame = timeline::snappedFrame(frame, *snapping);
    // Read before the ending code clears the flag, otherwise the last event would not be reported.
    const bool wasRetiming = t->dragAndDrop().isRetiming();
    const int64_t delta = input == ContinuousInputState::changed ? frame - lastFrame : 0;
    if (input.isEnded()) {
        if (scroll) scroll->setScrollEnabled(true);
        if (rows) rows->endAutoScroll();
        t->dragAndDrop().setRetiming(false);
        isDragging = false;
    }
    lastFrame = frame;
    // Start and end are reported at any rate, moves in between only for a new frame: after a start
    // on 7, moves to 7, 7 and 8 give one call, with 8.
    if (wasRetiming && onDrag && (input == ContinuousInputState::began || input.isEnded() || delta != 0))
        onDrag(frame, input);
}

std::shared_ptr<DrawingRetimingHandles> DrawingRetimingHandles::make() {
    auto view = std::make_shared<DrawingRetimingHandles>();
    for (auto* handle : {&view->leftHandle, &view->rightHandle}) {
        *handle = std::make_shared<RetimingHandle>();
        (*handle)->setUp();
        view->addSubview(*handle);
    }
    view->rightHandle->edge = RetimingHandle::Edge::right;
    view->leftHandle->setAccessibilityIdentifier("timeline.handle.left");
    view->rightHandle->setAccessibilityIdentifier("timeline.handle.right");
    view->applyThemeColors();
    observeThemeChanges(view, view->observations);
    return view;
}

DrawingRetimingHandles::DrawingRetimingHandles() {
    mShape = std::make_shared<ui::ShapeLayer>();
    mShape->setOpaque(false);
    mShape->setLineWidth(2);
    mShape->setFillRule(graphics::FillRule::evenOdd);
    layer().addSublayer(mShape);
    setClipsToBounds(true);
}

void DrawingRetimingHandles::setTimeline(const std::weak_ptr<TimelineViewController>& t) {
    timeline = t;
    leftHandle->timeline = t;
    rightHandle->timeline = t;
}

void DrawingRetimingHandles::connect(const std::shared_ptr<HistoryManager>& history) {
    if (!history) return;
    for (const auto& handle : {leftHandle, rightHandle})
        if (const auto rec = handle->dragRec()) rec->connect(history->editHistory());
}

void DrawingRetimingHandles::applyThemeColors() {
    mShape->setFillColor(themeCGColor(theme::colors().retimingHandleFill));
    mShape->setStrokeColor(themeCGColor(theme::colors().retimingHandleStroke));
}

void DrawingRetimingHandles::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    leftHandle->setFrame({{0, 0}, {RetimingHandle::WIDTH, b.size.height}});
    rightHandle->setFrame({{b.size.width - RetimingHandle::WIDTH, 0}, {RetimingHandle::WIDTH, b.size.height}});
    // The path is rebuilt for a new size only, while the handles are placed on every pass. It also
    // depends on the left handle being hidden, so a change of that shows once sizeAtLastLayout
    // differs.
    if (b.size == sizeAtLastLayout) return;
    const double radius = std::min({b.size.width / 2, b.size.height / 2, 4.0});
    layer().setCornerRadius(radius);
    mShape->setFrame(b);
    graphics::Path path;
    // Inset by half the line width of 2, so that the clipping to bounds does not cut the stroke.
    const graphics::Rect outer{{b.minX() + 1, b.minY() + 1}, {b.size.width - 2, b.size.height - 2}};
    addRoundedRect(path, outer, radius);
    // The hole needs bounds wider than 26. At width 100 it starts at 11 and is 78 wide; with the
    // left handle hidden it starts at 4 and is 85 wide.
    if (outer.size.width > 24) {
        const double left = leftHandle->isHidden() ? 4 : 11;
        const graphics::Rect inner{{b.minX() + left, b.minY() + 4}, {b.size.width - left - 11, b.size.height - 8}};
        addRoundedRect(path, inner, radius);
    }
    mShape->setPath(path);
    sizeAtLastLayout = b.size;
}

// The handles are asked before the ordinary search, the right one first, so it wins where the two
// widened areas overlap: on a bar 20 wide the left one reaches to 18 and the right one begins at
// 2.
std::shared_ptr<ui::View> DrawingRetimingHandles::hitTest(graphics::Point p, const ui::Event* event) {
    if (isHidden() || !isUserInteractionEnabled()) return nullptr;
    for (const auto& handle : {rightHandle, leftHandle})
        if (!handle->isHidden() && handle->pointInside(convertToView(p, handle.get()), event)) return handle;
    return ui::View::hitTest(p, event);
}

bool DrawingRetimingHandles::pointInside(graphics::Point p, const ui::Event* event) const {
    for (const auto& handle : {leftHandle, rightHandle})
        if (!handle->isHidden() && handle->pointInside(convertToView(p, handle.get()), event)) return true;
    return ui::View::pointInside(p, event);
}

}  // namespace pemlark
