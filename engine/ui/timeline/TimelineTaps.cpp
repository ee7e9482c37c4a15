/*
 * Turns touches on the timeline into selection, zoom, panel height and popovers. The recognisers'
 * callbacks come back through the screen and do nothing once it is gone. A tap either selects
 * through select or, on what is already selected, queues a popover request that is dropped if a
 * rubber band is up when the delay ends. The rubber band and the pinch run in began, changed and
 * end steps that share mHighlight and mIsChangingZoom; the band's end step gives back scrolling
 * and the recogniser's settings, so it must not be skipped.
 */
#include "engine/ui/timeline/TimelineTaps.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/TimelineSelection.hpp"
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/timeline/LayerKeyframesView.hpp"
#include "engine/ui/timeline/SelectedFrameIndicator.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "engine/ui/timeline/TimelineDragAndDrop.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

constexpr double HIGHLIGHT_Z = 3.4028234663852886e38;

// The state of a timeline-height drag.
struct TimelineHeightDrag {
    // The finger's y inside the panel when the drag began, so the panel's top edge keeps its
    // distance from the finger.
    double offsetFromTimelineTop = 0;
    // The space between the panel's bottom and the editor view's bottom when the drag began.
    double timelineBottomGap = 0;
};

// Touching edges count as meeting: spans 0 to 10 and 10 to 20 meet.
bool meets(const graphics::Rect& a, const graphics::Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

// Takes the corners in either order, since a band can be dragged in any direction: (5, 8) and (2,
// 10) give origin (2, 8) and size 3 by 2.
graphics::Rect spanned(graphics::Point a, graphics::Point b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(a.x - b.x), std::abs(a.y - b.y)}};
}

}  // namespace

TimelineTaps::~TimelineTaps() {
    // The audio session is shared and lives on after this object, so the observer has to be taken
    // off it here.
    if (mRouteObserver) media::AudioSession::shared().removeObserver(*mRouteObserver);
}

// Call this once: a second call would overwrite mRouteObserver, and the first observer could no
// longer be removed.
void TimelineTaps::install(ui::View& root, ui::View& heightDragHost, CollectionViewPro& rows) {
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    auto heightDrag = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& r) {
        if (const auto t = weak.lock()) t->taps().handleHeightDrag(r);
    });
    heightDrag->minimumPressDuration = 0.1;
    mHeightDragDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(
        UniversalGestureRecognizerDelegate::Options::ignoreSubviews | UniversalGestureRecognizerDelegate::Options::simultaneous);
    setUniversalDelegate(*heightDrag, mHeightDragDelegate);
    heightDragHost.addGestureRecognizer(heightDrag);
    auto resetTap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& r) {
        const auto t = weak.lock();
        if (t) t->taps().showResetHeightPopover(r.location(t->view().get()));
    });
    // The tap waits for the drag recogniser to fail, so a touch held for 0.1 s resizes the panel
    // and a shorter one can open the reset popover, not both.
    resetTap->requireToFail(heightDrag);
    heightDragHost.addGestureRecognizer(resetTap);

    mPinchRec = std::make_shared<PinchGestureRecognizer>([weak](PinchGestureRecognizer& r) {
        if (const auto t = weak.lock()) t->taps().didPinchTimeline(r);
    });
    mSimultaneous = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options::simultaneous);
    mPinchRec->setDelegate(mSimultaneous);
    root.addGestureRecognizer(mPinchRec);

    auto multiselection = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& r) {
        if (const auto t = weak.lock()) t->taps().didDragForMultiSelection(r);
    });
    // With no press time and one tap required, the band starts as soon as the second touch of a
    // tap-and-drag lands. startMultiselection lowers the taps to 0 so that a plain drag draws it.
    multiselection->minimumPressDuration = 0;
    multiselection->numberOfTapsRequired = 1;
    multiselection->maxDoubleTapDistance = 30;
    multiselection->setDelegate(mSimultaneous);
    rows.addGestureRecognizer(multiselection);
    mMultiselectionRec = multiselection;

    // Playback stops when the output it played on goes away (headphones unplugged).
    mRouteObserver = media::AudioSession::shared().addRouteChangeObserver(
        [weak](const media::AudioSession::RouteChangeInfo& info) {
            const auto t = weak.lock();
            if (!t) return;
            t->taps().handleAudioRouteChange(info.reason == media::AudioSession::ROUTE_CHANGE_REASON_OLD_DEVICE_UNAVAILABLE &&
                                             info.previousOutputWasHeadphones);
        });
}

void TimelineTaps::select(const GUID& layerId, int64_t frame) {
    const auto e = mScreen.editor();
    if (!e) return;
    // Selecting what is already selected changes nothing; tapScrollView relies on this to
    // recognise a second tap by comparing the state before and after.
    if (e->editState().selectedAnimationLayer == layerId && e->currentFrame() == frame) return;
    e->setCurrentFrame(frame);
    selectLayer(*e, layerId, true);
    if (const auto indicator = mScreen.views().selectedFrameIndicator.lock()) indicator->refresh();
}

void TimelineTaps::addToSecondarySelection(const GUID& id) {
    const auto e = mScreen.editor();
    const auto rows = mScreen.rows();
    if (!e || !rows) return;
    // The cell is selected in the rows only if it is not yet, but the editor is told in either
    // case, so both end up agreeing when the rows had it first.
    if (!rows->secondarySelection().contains(id)) rows->selectCell(id, true);
    (void)pemlark::addToSecondarySelection(*e, id);
}

void TimelineTaps::removeDrawingFromSecondarySelection(const GUID& id) {
    const auto e = mScreen.editor();
    const auto rows = mScreen.rows();
    if (!e || !rows) return;
    if (rows->secondarySelection().contains(id)) rows->deselectCell(id);
    pemlark::removeDrawingFromSecondarySelection(*e, id);
}

void TimelineTaps::performAfterTapDelay(std::function<void()> action) {
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    // The 100 ms equal TAP_DELAY, which is not read here, so the two have to be changed together.
    dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(100), [weak, action = std::move(action)] {
        const auto t = weak.lock();
        if (!t) return;
        const auto& highlight = t->taps().multiselectionHighlight();
        // Checked when the delay ends, not when the tap comes: the tap may have been the first
        // half of a tap-and-drag, and its popover would open over the band.
        if (highlight && highlight->view) return;
        action();
    });
}

void TimelineTaps::requestPopoverAfterDelay(const TimelinePopoverRequest& request, std::weak_ptr<ui::View> source) {
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    performAfterTapDelay([weak, source = std::move(source), request] {
        const auto t = weak.lock();
        if (!t) return;
        // Recorded before the source view is looked up, so the request can be inspected even if
        // its cell has gone and no popover appears.
        t->taps().mLastPopoverRequest = request;
        if (const auto view = source.lock()) t->frameActions().showRequestedPopover(request, view);
    });
}

void TimelineTaps::tapCell(CollectionViewPro& rows, CollectionViewProCell& cell) {
    const auto e = mScreen.editor();
    if (!e) return;
    const TimelineRowGeometry geometry = mScreen.rowGeometry();
    // The tap is given in the cell's space and moved to the rows' space by adding the cell's
    // origin: (5, 10) in a cell at (100, 50) is (105, 60). Without a tap location the cell's
    // corner is used.
    const graphics::Point inCell = cell.getTapLocation().value_or(graphics::Point{0, 0});
    const graphics::Point p{inCell.x + cell.frame().minX(), inCell.y + cell.frame().minY()};
    const std::optional<int64_t> row = geometry.rowIndexAtY(p.y);
    if (!row) return;
    const int64_t frame = geometry.frameAtX(p.x);
    const auto layer = mScreen.layerAtRow(*row);
    if (!layer) return;
    // The rows and the toolbar show the emptied selection, also where the tap selects nothing
    // else (a tap on the selected cell opens its actions).
    if (clearSelectedTracks(*e))
        mScreen.setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeProperty, RefreshFlags::changeUILayout,
                                 RefreshFlags::changeTimelineLayout});
    const ProjectEditState& state = e->editState();
    const auto drawing = e->currentClip()->drawings[cell.id];
    const int64_t current = e->currentFrame();
    // True when the current frame is not on this drawing, whose start and end frames both belong
    // to it, and also when the cell's id is not that of a drawing.
    const bool outside = !drawing || current < drawing->start || current > drawing->end;
    const double w = mScreen.singleFrameWidth();
    const bool discrete = timeline::isDiscrete(w);
    // Where frames are not discrete, a tap anywhere on the drawing that holds the current frame
    // counts as a second tap. Take a drawing on frames 5 to 9, current frame 7 and a tap on 8 in
    // the selected layer: with discrete frames 7 differs from 8 and the tap selects frame 8;
    // otherwise it opens the actions.
    const bool alreadySelected =
        state.selectedAnimationLayer == layer->id() && ((outside || discrete) ? current == frame : true);
    const graphics::Rect bounds = cell.bounds();
    const auto scroll = rows.scrollView();
    // The part of the cell inside the scroll view, in the cell's space, for anchoring a popover.
    // The sizes stop at 0 when the two do not overlap.
    graphics::Rect visible = bounds;
    if (scroll) {
        const graphics::Rect sv = scroll->convertToView(scroll->bounds(), &cell);
        const double x0 = std::max(bounds.minX(), sv.minX()), x1 = std::min(bounds.maxX(), sv.maxX());
        const double y0 = std::max(bounds.minY(), sv.minY()), y1 = std::min(bounds.maxY(), sv.maxY());
        visible = {{x0, y0}, {std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0)}};
    }
    // A cell in the secondary selection opens its actions whichever frame was tapped, and the
    // selection stays as it is.
    if (alreadySelected || rows.secondarySelection().contains(cell.id)) {
        const std::weak_ptr<ui::View> source = std::static_pointer_cast<ui::View>(cell.shared_from_this());
        if (drawing && dynamic_cast<AnimationDrawingCell*>(&cell)) {
            graphics::Rect anchor = static_cast<AnimationDrawingCell&>(cell).frameRect(frame);
            // Keeps the left edge of the tapped frame but makes the anchor one point wide.
            if (!discrete) anchor = {anchor.origin, {1, anchor.size.height}};
            requestPopoverAfterDelay({"frameActions", drawing->id(), anchor}, source);
        } else if (layer->type() == LayerType::transform || layer->type() == LayerType::group) {
            int64_t start = 1;
            if (layer->type() == LayerType::group) start = static_cast<const GroupLayer&>(*layer).startFrame.value_or(1);
            // The current frame's column in the cell's space, counted from the group's start
            // frame, or from 1 without one. At width 20, current frame 7 and start 3 it begins at
            // x = 80. If it is scrolled out of sight, the visible part of the cell is the anchor
            // instead.
            const graphics::Rect column{{w * double(current - start), 0}, {w, bounds.size.height}};
            const graphics::Rect anchor = meets(column, visible) ? column : visible;
            requestPopoverAfterDelay(
                {layer->type() == LayerType::transform ? "transformLayerActions" : "layerFrameActions", layer->id(), anchor},
                source);
        }
        // A selected cell that fits neither case above opens nothing, and the tap still ends here
        // without moving the current frame.
        return;
    }
    rows.selectCell(cell.id, false);
    // The geometry is taken again because the snapshot above dates from before selectCell; the row
    // and frame are then read from the rows as they stand now.
    const TimelineRowGeometry after = mScreen.rowGeometry();
    if (const auto r = after.rowIndexAtY(p.y))
        if (const auto l = mScreen.layerAtRow(*r)) select(l->id(), after.frameAtX(p.x));
}

void TimelineTaps::tapScrollView(CollectionViewPro& rows, graphics::Point location) {
    const auto e = mScreen.editor();
    if (!e) return;
    const int64_t frameBefore = e->currentFrame();
    const std::optional<GUID> layerBefore = e->editState().selectedAnimationLayer;
    const TimelineRowGeometry geometry = mScreen.rowGeometry();
    const std::optional<int64_t> row = geometry.rowIndexAtY(location.y);
    if (row)
        if (const auto layer = mScreen.layerAtRow(*row)) select(layer->id(), geometry.frameAtX(location.x));
    // A tap that changed the layer or the frame was a selecting tap and is done. Only one that
    // left both as they were goes on to ask for a popover.
    if (e->currentFrame() != frameBefore || e->editState().selectedAnimationLayer != layerBefore) return;
    // The selected layer's keyframe band is found by the layer's id text followed by "keyframes".
    // A tap inside it, edges included, is left to the band, which has popovers of its own.
    if (mScreen.keyframeMode() && layerBefore)
        if (const auto band = rows.supplementaryCell(GUID(layerBefore->text() + "keyframes"));
            band && band->frame().minX() <= location.x && location.x <= band->frame().maxX() &&
            band->frame().minY() <= location.y && location.y <= band->frame().maxY())
            return;
    const TimelineRowGeometry now = mScreen.rowGeometry();
    const std::optional<double> top = row ? now.rowTop(*row) : std::nullopt;
    if (!row || !top || location.x < now.leftInset) return;
    const double w = now.frameWidth;
    // An empty anchor at the middle of the current frame, counting frames from 1: frame 4 at width
    // 20 gives x = 70. It sits 25 below the row's top, half the height of a row with no property
    // rows.
    requestPopoverAfterDelay({"frameActions", std::nullopt, {{(double(e->currentFrame()) - 1 + 0.5) * w, *top + 25}, {0, 0}}},
                             rows.scrollView());
}

void TimelineTaps::configureMultiselectionRecognizer(int64_t taps, bool nextDragCreatesMultiselection, bool enabled) {
    const auto rec = mMultiselectionRec.lock();
    if (rec) rec->numberOfTapsRequired = taps;
    mNextDragCreatesMultiselection = nextDragCreatesMultiselection;
    const auto e = mScreen.editor();
    const auto prefs = e ? e->engine()->preferences() : nullptr;
    const bool preference = prefs && prefs->gestures().doubleTapAndDragMultiselectionEnabled;
    // While the preference is on, the enabled argument is ignored, so ending a drag cannot turn
    // the user's tap-and-drag off.
    if (rec && !preference) rec->setEnabled(enabled);
}

// Arms one drag without a leading tap; the end step of didDragForMultiSelection goes back to one
// tap.
void TimelineTaps::startMultiselection() { configureMultiselectionRecognizer(0, true, true); }

void TimelineTaps::refreshMultiselectionRecognizer() {
    const auto e = mScreen.editor();
    const auto prefs = e ? e->engine()->preferences() : nullptr;
    // The armed drag counts as well as the preference, or a refresh between startMultiselection
    // and the drag would switch the recogniser off.
    const bool wanted = (prefs && prefs->gestures().doubleTapAndDragMultiselectionEnabled) || mNextDragCreatesMultiselection;
    if (const auto rec = mMultiselectionRec.lock(); rec && rec->isEnabled() != wanted) rec->setEnabled(wanted);
}

void TimelineTaps::didDragForMultiSelection(LongPressGestureRecognizer& rec) {
    const auto rows = mScreen.rows();
    if (!rows) return;
    const auto scroll = rows->scrollView();
    const graphics::Point p = rec.location(rows.get());
    using State = ui::GestureRecognizer::State;
    // A drag session or a retiming already owns the touch, so the band gives way, both at its
    // start and if one begins midway.
    const bool blocked = rows->hasDragSession() || mScreen.dragAndDrop().isRetiming();
    if (rec.state() == State::began) {
        if (blocked) {
            cancel(rec);
            return;
        }
        // Scrolling is off so that the drag draws the band instead of moving the content;
        // auto-scroll takes over for it. The end step undoes both.
        scroll->setScrollEnabled(false);
        rows->trackForAutoScroll(rec, true);
        auto highlight = std::make_shared<ui::View>(graphics::Rect{p, {0, 0}});
        highlight->setBackgroundColor(theme::colors().accent.withAlphaComponent(0.5));
        highlight->layer().setZPosition(HIGHLIGHT_Z);
        highlight->layer().setCornerRadius(4);
        // Touches pass through the band to the rows below it.
        highlight->setUserInteractionEnabled(false);
        highlight->setAccessibilityIdentifier("timeline.multiselection");
        rows->addSubview(highlight);
        // The origin is kept in the scroll view's space and converted back to the rows' space on
        // every change.
        mHighlight = MultiSelectionHighlight{rows->convertToView(p, scroll.get()), highlight};
        return;
    }
    if (rec.state() == State::changed) {
        if (blocked) {
            cancel(rec);
            return;
        }
        // No band was started, so there is nothing to stretch.
        if (!mHighlight) return;
        const graphics::Point o = scroll->convertToView(mHighlight->dragOriginInScrollViewSpace, rows.get());
        // The drawn band is cut off at the rows' left and top edges: from x = 30 to x = -5 it runs
        // from 0 with width 30. The selection below uses the uncut rectangle.
        const double x0 = std::max(std::min(p.x, o.x), 0.0), y0 = std::max(std::min(p.y, o.y), 0.0);
        mHighlight->view->setFrame({{x0, y0}, {std::max(std::max(p.x, o.x) - x0, 0.0), std::max(std::max(p.y, o.y) - y0, 0.0)}});
        const graphics::Rect r = rows->convertToView(spanned(o, p), scroll.get());
        rows->secondarySelectCells(r, true);
        const auto e = mScreen.editor();
        if (!e) return;
        const TimelineRowGeometry geometry = mScreen.rowGeometry();
        const int64_t first = geometry.frameAtX(r.minX()), last = geometry.frameAtX(r.maxX());
        const int64_t moved = timeline::frameAfterRubberBand(e->currentFrame(), first, last, !rows->secondarySelection().empty());
        // Changes arrive with each movement of the finger, so the frame is set only when it really
        // differs.
        if (moved != e->currentFrame()) e->setCurrentFrame(moved);
        if (const auto selected = e->editState().selectedAnimationLayer)
            if (const auto description = mScreen.layerHierarchy()->getIndexDescription(*selected)) {
                const TimelineRowGeometry rowsNow = mScreen.rowGeometry();
                const auto [top, bottom] = rowsNow.rowVerticalRange(description->flattenedIndex);
                // If the selected layer's row lies wholly above or below the band, the layer under
                // the finger is selected instead. A row from 50 to 100 and a band from 120 to 200
                // cause the switch; a row that just touches the band keeps its selection.
                if (bottom < r.minY() || top > r.maxY())
                    if (const auto row = rowsNow.rowIndexAtY(rows->convertToView(p, scroll.get()).y))
                        if (const auto layer = mScreen.layerAtRow(*row)) selectLayer(*e, layer->id(), true);
            }
        if (mScreen.keyframeMode()) {
            // The tracks are cleared and gathered again on each change, so a shrinking band lets
            // go of keyframes it no longer covers. This copy of the old set shows whether anything
            // differs and a refresh is due.
            const ProjectEditState::TrackSet before = e->editState().selectedChannelsOrGroups;
            (void)clearSelectedTracks(*e);
            for (const auto& [id, band] : rows->supplementaryCells())
                if (const auto keyframes = std::dynamic_pointer_cast<LayerKeyframesView>(band))
                    keyframes->selectKeyframesIn(rows->convertToView(spanned(o, p), keyframes.get()));
            if (e->editState().selectedChannelsOrGroups != before)
                mScreen.setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeProperty});
        }
        return;
    }
    // Every other state ends the drag, including a cancelled one that never made a band, hence the
    // check.
    if (mHighlight) mHighlight->view->removeFromSuperview();
    mHighlight.reset();
    scroll->setScrollEnabled(true);
    rows->endAutoScroll();
    configureMultiselectionRecognizer(1, false, false);
}

void TimelineTaps::didPinchTimeline(PinchGestureRecognizer& rec) {
    const auto rows = mScreen.rows();
    if (!rows) return;
    using State = ui::GestureRecognizer::State;
    const auto scroll = rows->scrollView();
    if (rec.state() == State::began) {
        const graphics::Point at = rec.location(rows.get());
        // A pinch is refused while a clip is being retimed or when it starts left of or above the
        // rows.
        if (mScreen.dragAndDrop().isRetiming() || at.x < 0 || at.y < 0) {
            cancel(rec);
            return;
        }
        mFrameWidthAtStartOfPinch = mScreen.singleFrameWidth();
        mIsChangingZoom = true;
        return;
    }
    if (rec.state() == State::changed) {
        // Ignores changes of a pinch that was refused at its start.
        if (!mIsChangingZoom) return;
        rows->cancelOngoingDrag();
        // Computed from the width at the pinch's start, as the recogniser's scale covers the whole
        // gesture; applying it to the current width would compound the zoom with every change.
        const double w = timeline::pinchedFrameWidth(rec.scale(), mFrameWidthAtStartOfPinch);
        // Read before the new width is stored, because the offset below is worked out from both
        // widths.
        const double old = mScreen.singleFrameWidth();
        if (const auto e = mScreen.editor()) setSingleFrameWidth(*e, w);
        graphics::Point offset = scroll->contentOffset();
        offset.x = timeline::pinchedContentOffsetX(offset.x, rec.location(rows.get()).x, w, old);
        scroll->setContentOffset(offset);
        mScreen.refresh(RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout | RefreshFlags::changeTimelineZoom);
        return;
    }
    // Sent only if a zoom had really begun. The offset is clamped either way, since zooming can
    // leave it beyond the content.
    if (mIsChangingZoom) mScreen.setNeedsRefresh({RefreshFlags::endContinuousInteraction});
    mIsChangingZoom = false;
    clampContentOffsetToContentSize(*scroll);
}

double TimelineTaps::thumbnailFrameWidth() const {
    return mIsChangingZoom ? mFrameWidthAtStartOfPinch : mScreen.singleFrameWidth();
}

void TimelineTaps::handleAudioRouteChange(bool headphonesOrBluetoothRemoved) {
    if (!headphonesOrBluetoothRemoved) return;
    const auto e = mScreen.editor();
    if (!e || !isPlaying(*e)) return;
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    // The stop runs later on the main queue, so the timeline and its editor are looked up again
    // there and may be gone.
    dispatch::Queue::main().async([weak] {
        const auto t = weak.lock();
        if (const auto ed = t ? t->editor() : nullptr) stopPlayback(*ed);
    });
}

void TimelineTaps::handleHeightDrag(LongPressGestureRecognizer& rec) {
    const auto e = mScreen.editor();
    const auto screen = e ? e->editor()->viewController() : nullptr;
    if (!mScreen.isExpanded() || !screen) return;
    const std::shared_ptr<ui::View>& editorView = screen->view();
    const std::shared_ptr<ui::View>& panelView = mScreen.view();
    const double c = rec.location(editorView.get()).y;
    if (rec.state() == ui::GestureRecognizer::State::began) {
        // The editor view's bottom in the panel's space; taking off the panel's height leaves the
        // gap below the panel.
        const double bottomInMe = editorView->convertToView(graphics::Point{0, editorView->bounds().maxY()}, panelView.get()).y;
        rec.tempData = TimelineHeightDrag{rec.location(panelView.get()).y, bottomInMe - panelView->bounds().size.height};
    }
    // Without a stored start, as when the panel was not expanded then, the drag is ignored. Take
    // an editor view 800 high, a panel from 480 to 780 and a finger at 490: the offset is 10 and
    // the gap 20, so the height is 10 + 310 - 20 = 300, the panel's own, and nothing jumps. Moving
    // up to 440 gives 350.
    if (const auto* data = std::any_cast<TimelineHeightDrag>(&rec.tempData))
        setCustomTimelineHeight(
            *e, data->offsetFromTimelineTop + std::abs(editorView->bounds().maxY() - c) - data->timelineBottomGap);
}

void TimelineTaps::showResetHeightPopover(graphics::Point location) {
    const auto e = mScreen.editor();
    // There is something to reset only when the clip has a custom height and the panel is
    // expanded.
    if (!e || !e->perClipEditState().customTimelineHeight || !mScreen.isExpanded()) return;
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = theme::MENU_ACTION_HEIGHT;
    menu->options.width = 300;
    menu->options.tintColor = theme::colors().foreground_80;
    menu->options.accessibilityId = "timeline/resetHeight";
    menu->addGroupIfNotEmpty({{localized("editor.reset_timeline_height"), nullptr, [weak] {
                                   const auto t = weak.lock();
                                   // No value removes the custom height.
                                   if (const auto ed = t ? t->editor() : nullptr) setCustomTimelineHeight(*ed, std::nullopt);
                               }}});
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = mScreen.view();
    // An empty anchor on the panel's top edge at the tap's x; with the arrow pointing down, the
    // popover stands above the panel.
    popover->sourceRect = graphics::Rect{{location.x, 0}, {0, 0}};
    popover->options.permittedArrowDirections = {PopoverArrowDirection::down};
    popover->options.dismissAnimatedOnTap = true;
    pemlark::present(mScreen, popover, true);
}

}  // namespace pemlark
