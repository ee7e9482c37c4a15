// Taps select a layer and a frame, a second tap on the selection asks for its actions after a
// short delay, a tap-and-drag selects by rectangle, a pinch sets the width of a frame.
#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/ui/timeline/LayerKeyframesView.hpp"
#include "engine/ui/timeline/SelectedFrameIndicator.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// Large enough that the selection rectangle draws above the cells it shares a parent with.
constexpr double HIGHLIGHT_Z = 3.4028234663852886e38;

// Edges count: a column from 0 to 40 meets a visible part from 40 to 100, although they share no
// area.
bool meets(const graphics::Rect& a, const graphics::Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

// Takes the corners in either order, so a drag up or to the left has a positive size too: (50, 10)
// and (20, 30) give the origin (20, 10) and the size 30 by 20.
graphics::Rect spanned(graphics::Point a, graphics::Point b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(a.x - b.x), std::abs(a.y - b.y)}};
}

}  // namespace

// Leaves the editor untouched when layer and frame are both selected already. The indicator is
// refreshed here directly, so it moves without waiting for the next refresh.
void TimelineViewController::select(const GUID& layerId, int64_t frame) {
    const auto e = editor.lock();
    if (!e) return;
    if (e->editState().selectedAnimationLayer == layerId && e->currentFrame() == frame) return;
    e->setCurrentFrame(frame);
    e->selectLayer(layerId, true);
    if (const auto indicator = selectedFrameIndicator.lock()) indicator->refresh();
}

// The rows' cell and the edit state hold the selection separately, so both are brought up to date.
// didSelect leads here too, with a cell the rows may hold already, hence the check before
// selectCell. Nothing is refreshed when the edit state turns the id down.
void TimelineViewController::addToSecondarySelection(const GUID& id) {
    const auto e = editor.lock();
    const auto rows = layerContentsCollectionView.lock();
    if (!e || !rows) return;
    if (!rows->secondarySelection().contains(id)) rows->selectCell(id, true);
    if (!addDrawingOrLayerToSecondarySelection(*e, id)) return;
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeSecondarySelection});
}

void TimelineViewController::removeDrawingFromSecondarySelection(const GUID& id) {
    const auto e = editor.lock();
    const auto rows = layerContentsCollectionView.lock();
    if (!e || !rows) return;
    if (rows->secondarySelection().contains(id)) rows->deselectCell(id);
    // The qualifier is needed: inside this method the plain name finds the member, which takes no
    // editor, and not the free function that edits the state.
    pemlark::removeDrawingFromSecondarySelection(*e, id);
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeSecondarySelection});
}

void TimelineViewController::collectionViewProDidSelect(CollectionViewPro&, CollectionViewProCell& cell, bool secondary) {
    if (secondary) addToSecondarySelection(cell.id);
}

// Acts just on ids in the edit state's drawing set. That skips layer cells, and it also stops a
// second removal when the drawing has already left the set.
void TimelineViewController::collectionViewProDidDeselect(CollectionViewPro&, CollectionViewProCell& cell) {
    const auto e = editor.lock();
    if (e && e->editState().secondarySelectedAnimationDrawings.contains(cell.id)) removeDrawingFromSecondarySelection(cell.id);
}

// Waits 100 ms because a tap may turn out to be the start of a tap-and-drag. If the selection
// rectangle is up by then, the action is dropped and no popover opens over the drag. The
// controller is held weakly, so a pending action does not keep it alive.
void TimelineViewController::performAfterTapDelay(std::function<void()> action) {
    const std::weak_ptr<TimelineViewController> weak = self();
    dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(100), [weak, action = std::move(action)] {
        const auto t = weak.lock();
        if (!t || (t->multiselectionHighlight && t->multiselectionHighlight->view)) return;
        action();
    });
}

void TimelineViewController::collectionViewProDidTap(CollectionViewPro& rows, CollectionViewProCell& cell) {
    const auto e = editor.lock();
    if (!e) return;
    // The tap is reported in the cell's own coordinates, while rowIndexAtY and frameAtX need those
    // of the rows, so the cell's origin is added. Without a tap location the cell's top left
    // corner stands in.
    const graphics::Point inCell = cell.getTapLocation().value_or(graphics::Point{0, 0});
    const graphics::Point p{inCell.x + cell.frame().minX(), inCell.y + cell.frame().minY()};
    const std::optional<int64_t> row = rowIndexAtY(p.y);
    if (!row) return;
    const int64_t frame = frameAtX(p.x);
    const auto layer = layerAtRow(*row);
    if (!layer) return;
    const ProjectEditState& state = e->editState();
    if (!state.selectedChannelsOrGroups.empty()) setSelectedTracks(*e, {});
    const auto drawing = e->currentClip()->drawings[cell.id];
    const int64_t current = e->currentFrame();
    // A cell without a drawing, such as a group's, counts as outside, so there the tapped frame
    // itself has to match.
    const bool outside = !drawing || current < drawing->start || current > drawing->end;
    const bool discrete = timeline::isDiscrete(singleFrameWidth());
    // Decides between selecting and asking for actions. Take a drawing from 3 to 8 with the
    // current frame at 5 and a tap on 7: with discrete frames this is a new selection that moves
    // to 7, with narrower ones the whole drawing counts as selected and its actions open. With the
    // current frame at 10, the tap has to hit frame 10 in both cases.
    const bool alreadySelected =
        state.selectedAnimationLayer == layer->id() && ((outside || discrete) ? current == frame : true);
    const double w = singleFrameWidth();
    const graphics::Rect bounds = cell.bounds();
    const auto scroll = rows.scrollView();
    // The part of the cell that is in sight, in the cell's coordinates. A cell scrolled out of
    // sight gets a size of zero instead of a negative one.
    graphics::Rect visible = bounds;
    if (scroll) {
        const graphics::Rect sv = scroll->convertToView(scroll->bounds(), &cell);
        const double x0 = std::max(bounds.minX(), sv.minX()), x1 = std::min(bounds.maxX(), sv.maxX());
        const double y0 = std::max(bounds.minY(), sv.minY()), y1 = std::min(bounds.maxY(), sv.maxY());
        visible = {{x0, y0}, {std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0)}};
    }
    if (alreadySelected || rows.secondarySelection().contains(cell.id)) {
        const std::weak_ptr<TimelineViewController> weak = self();
        const std::weak_ptr<ui::View> source = std::static_pointer_cast<ui::View>(cell.shared_from_this());
        // Wraps a request into the delayed action. If the cell is gone when it runs, the request
        // is still recorded and reported to onPopoverRequest, and just the popover is left out.
        const auto request = [weak, source](PopoverRequest r) {
            return [weak, source, r] {
                const auto t = weak.lock();
                if (!t) return;
                t->lastPopoverRequest = r;
                if (t->onPopoverRequest) t->onPopoverRequest(r);
                if (const auto view = source.lock()) t->showRequestedPopover(r, view);
            };
        };
        if (drawing && dynamic_cast<AnimationDrawingCell*>(&cell)) {
            graphics::Rect anchor = static_cast<AnimationDrawingCell&>(cell).frameRect(frame);
            // Narrow frames get an anchor one point wide at the frame's left edge.
            if (!discrete) anchor = {anchor.origin, {1, anchor.size.height}};
            performAfterTapDelay(request({"frameActions", drawing->id(), anchor}));
        } else if (layer->type() == LayerType::transform || layer->type() == LayerType::group) {
            // Frames in the cell are counted from the layer's first one. A group starting at 3
            // with the current frame at 5 and a width of 40 has its column at 80 to 120. A group
            // without a start frame, like a transform layer, counts from 1.
            int64_t start = 1;
            if (layer->type() == LayerType::group) start = static_cast<const GroupLayer&>(*layer).startFrame.value_or(1);
            const graphics::Rect column{{w * double(current - start), 0}, {w, bounds.size.height}};
            // The current frame may be scrolled away or lie outside the cell; the popover then
            // points at the visible part of the cell.
            const graphics::Rect anchor = meets(column, visible) ? column : visible;
            performAfterTapDelay(request(
                {layer->type() == LayerType::transform ? "transformLayerActions" : "layerFrameActions", layer->id(), anchor}));
        }
        return;
    }
    // First tap: the cell becomes the primary selection of the rows, then select() carries the
    // layer and frame into the edit state.
    rows.selectCell(cell.id, false);
    if (const auto r = rowIndexAtY(p.y))
        if (const auto l = layerAtRow(*r)) select(l->id(), frameAtX(p.x));
}

// Handles taps that hit no cell. It selects first and compares with the state before: if layer or
// frame changed, the tap was a selection and ends here, otherwise it was a second tap and asks for
// the frame's actions.
void TimelineViewController::collectionViewProDidTapScrollView(CollectionViewPro& rows, graphics::Point location) {
    const auto e = editor.lock();
    if (!e) return;
    const int64_t frameBefore = e->currentFrame();
    const std::optional<GUID> layerBefore = e->editState().selectedAnimationLayer;
    const std::optional<int64_t> row = rowIndexAtY(location.y);
    if (row)
        if (const auto layer = layerAtRow(*row)) select(layer->id(), frameAtX(location.x));
    if (e->currentFrame() != frameBefore || e->editState().selectedAnimationLayer != layerBefore) return;
    // In keyframe mode a tap within the selected layer's keyframe band opens no frame actions. The
    // band is found under the layer's id with "keyframes" appended.
    if (keyframeMode() && layerBefore)
        if (const auto band = rows.supplementaryCell(GUID(layerBefore->text() + "keyframes"));
            band && band->frame().minX() <= location.x && location.x <= band->frame().maxX() &&
            band->frame().minY() <= location.y && location.y <= band->frame().maxY())
            return;
    const std::optional<double> top = row ? rowTop(*row) : std::nullopt;
    // Below the rows, or in the inset left of the first frame, there is nothing to offer actions
    // for.
    if (!row || !top || location.x < leftContentInset()) return;
    const double w = singleFrameWidth();
    // No drawing id, as the frame is empty here. The anchor is a point in the middle of the
    // current frame: frame 5 at a width of 40 gives (5 - 1 + 0.5) * 40 = 180.
    const PopoverRequest r{"frameActions", std::nullopt,
                           {{(double(e->currentFrame()) - 1 + 0.5) * w, *top + 25}, {0, 0}}};
    const std::weak_ptr<TimelineViewController> weak = self();
    const std::weak_ptr<ui::View> source = rows.scrollView();
    performAfterTapDelay([weak, source, r] {
        const auto t = weak.lock();
        if (!t) return;
        t->lastPopoverRequest = r;
        if (t->onPopoverRequest) t->onPopoverRequest(r);
        if (const auto view = source.lock()) t->showRequestedPopover(r, view);
    });
}

void TimelineViewController::configureMultiselectionRecognizer(int64_t taps, bool nextDragCreatesMultiselection,
                                                               bool enabled) {
    const auto rec = multiselectionRec.lock();
    if (rec) rec->numberOfTapsRequired = taps;
    nextDragInTimelineShouldCreateMultiselection = nextDragCreatesMultiselection;
    const auto e = editor.lock();
    const auto prefs = e ? e->engine()->preferences() : nullptr;
    const bool preference = prefs && prefs->gestures().doubleTapAndDragMultiselectionEnabled;
    // With the preference on, the recognizer's enabled state is left alone, so the reset after a
    // drag cannot switch the gesture off. The tap count and the flag are set either way. Without
    // an editor the preference counts as off.
    if (rec && !preference) rec->setEnabled(enabled);
}

// Arms a drag that needs no tap before it. The end of that drag puts the count back to one tap.
void TimelineViewController::startMultiselection() { configureMultiselectionRecognizer(0, true, true); }

// One drag runs through three stages: began puts up the rectangle, changed resizes it and selects,
// and any other state falls through to the cleanup at the end. A cell drag or a retiming in
// progress cancels the gesture in the first two stages.
void TimelineViewController::didDragForMultiSelection(LongPressGestureRecognizer& rec) {
    const auto rows = layerContentsCollectionView.lock();
    if (!rows) return;
    const auto scroll = rows->scrollView();
    const graphics::Point p = rec.location(rows.get());
    using State = ui::GestureRecognizer::State;
    const bool blocked = rows->hasDragSession() || isRetiming;
    if (rec.state() == State::began) {
        if (blocked) {
            cancel(rec);
            return;
        }
        // The scroll view must not pan along with the finger; auto scroll moves the rows instead
        // until the cleanup turns scrolling back on.
        scroll->setScrollEnabled(false);
        rows->trackForAutoScroll(rec, true);
        auto highlight = std::make_shared<ui::View>(graphics::Rect{p, {0, 0}});
        highlight->setBackgroundColor(theme::colors().accent.withAlphaComponent(0.5));
        highlight->layer().setZPosition(HIGHLIGHT_Z);
        highlight->layer().setCornerRadius(4);
        highlight->setUserInteractionEnabled(false);
        highlight->setAccessibilityIdentifier("timeline.multiselection");
        rows->addSubview(highlight);
        // The origin is kept in the scroll view's space and converted back on each change, so it
        // stays with the content when auto scroll moves the rows under the finger.
        multiselectionHighlight = MultiSelectionHighlight{rows->convertToView(p, scroll.get()), highlight};
        return;
    }
    if (rec.state() == State::changed) {
        if (blocked) {
            cancel(rec);
            return;
        }
        if (!multiselectionHighlight) return;
        const graphics::Point o = scroll->convertToView(multiselectionHighlight->dragOriginInScrollViewSpace, rows.get());
        // The rectangle is cut off at the rows' left and top edge: a drag from x = 100 to x = -20
        // is drawn from 0 with a width of 100. The selection below uses the uncut points.
        const double x0 = std::max(std::min(p.x, o.x), 0.0), y0 = std::max(std::min(p.y, o.y), 0.0);
        multiselectionHighlight->view->setFrame({{x0, y0}, {std::max(std::max(p.x, o.x) - x0, 0.0), std::max(std::max(p.y, o.y) - y0, 0.0)}});
        const graphics::Rect r = rows->convertToView(spanned(o, p), scroll.get());
        rows->secondarySelectCells(r, true);
        const auto e = editor.lock();
        if (!e) return;
        const int64_t first = frameAtX(r.minX()), last = frameAtX(r.maxX());
        const int64_t moved = timeline::frameAfterRubberBand(e->currentFrame(), first, last, !rows->secondarySelection().empty());
        if (moved != e->currentFrame()) e->setCurrentFrame(moved);
        if (const auto selected = e->editState().selectedAnimationLayer)
            if (const auto description = layerHierarchy->getIndexDescription(*selected)) {
                const auto [top, bottom] = rowVerticalRange(description->flattenedIndex);
                // The selected layer changes just when its row lies wholly above or below the
                // rectangle. The layer under the finger then takes over, if there is one.
                if (bottom < r.minY() || top > r.maxY())
                    if (const auto row = rowIndexAtY(rows->convertToView(p, scroll.get()).y))
                        if (const auto layer = layerAtRow(*row)) e->selectLayer(layer->id(), true);
            }
        if (keyframeMode()) {
            // A copy, because the set is cleared next and filled again from the keyframe bands on
            // each change. Comparing with it afterwards keeps a drag that selects the same tracks
            // from asking for a refresh.
            const ProjectEditState::TrackSet before = e->editState().selectedChannelsOrGroups;
            setSelectedTracks(*e, {});
            for (const auto& [id, band] : rows->supplementaryCells())
                if (const auto keyframes = std::dynamic_pointer_cast<LayerKeyframesView>(band))
                    keyframes->selectKeyframesIn(rows->convertToView(spanned(o, p), keyframes.get()));
            if (e->editState().selectedChannelsOrGroups != before)
                setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeProperty});
        }
        return;
    }
    // Reached without a rectangle too, when the drag was cancelled before one was made, so the
    // rest of the cleanup does not depend on it.
    if (multiselectionHighlight) multiselectionHighlight->view->removeFromSuperview();
    multiselectionHighlight.reset();
    scroll->setScrollEnabled(true);
    rows->endAutoScroll();
    configureMultiselectionRecognizer(1, false, false);
}

void TimelineViewController::didPinchTimeline(PinchGestureRecognizer& rec) {
    const auto rows = layerContentsCollectionView.lock();
    if (!rows) return;
    using State = ui::GestureRecognizer::State;
    const auto scroll = rows->scrollView();
    if (rec.state() == State::began) {
        const graphics::Point at = rec.location(rows.get());
        if (isRetiming || at.x < 0 || at.y < 0) {
            cancel(rec);
            return;
        }
        // The recognizer's scale is relative to the start of the pinch, so each step starts from
        // this width. Using the current width would multiply the scale in again every time.
        singleFrameWithAtStartOfPinch = singleFrameWidth();
        isChangingTimelineZoom = true;
        return;
    }
    if (rec.state() == State::changed) {
        if (!isChangingTimelineZoom) return;
        rows->cancelOngoingDrag();
        const double w = timeline::pinchedFrameWidth(rec.scale(), singleFrameWithAtStartOfPinch);
        // Has to be read before the new width is stored, as singleFrameWidth() takes it from the
        // same edit state. The content offset needs both widths.
        const double old = singleFrameWidth();
        const auto e = editor.lock();
        if (e) {
            PerClipEditState state = e->perClipEditState();
            state.singleFrameWidth = w;
            e->setPerClipEditState(state);
        }
        graphics::Point offset = scroll->contentOffset();
        offset.x = timeline::pinchedContentOffsetX(offset.x, rec.location(rows.get()).x, w, old);
        scroll->setContentOffset(offset);
        // Exactly these three flags make planTimelineRefresh treat the refresh as a zoom; one more
        // would bring the toolbar refresh and the panel height back into each pinch step.
        refresh(RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout | RefreshFlags::changeTimelineZoom);
        return;
    }
    // A pinch cancelled at its start has changed nothing and asks for no refresh. The offset is
    // clamped at the end, since the zoom steps set it without regard to the content's size.
    if (isChangingTimelineZoom) setNeedsRefresh({RefreshFlags::endContinuousInteraction});
    isChangingTimelineZoom = false;
    clampContentOffsetToContentSize(*scroll);
}

void TimelineViewController::handleAudioRouteChange(bool headphonesOrBluetoothRemoved) {
    if (!headphonesOrBluetoothRemoved) return;
    const auto e = editor.lock();
    if (!e || !e->isPlaying()) return;
    const std::weak_ptr<TimelineViewController> weak = self();
    // Playback stops in a later turn of the main queue, so controller and editor are looked up
    // again there; either may be gone by then.
    dispatch::Queue::main().async([weak] {
        const auto t = weak.lock();
        if (const auto ed = t ? t->editor.lock() : nullptr) ed->stopPlayback();
    });
}

}  // namespace pemlark
