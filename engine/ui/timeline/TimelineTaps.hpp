#pragma once
// The timeline's taps and gestures: a tap selects a layer and a frame, a second tap on the
// selection asks for its actions after a short delay, a tap-and-drag selects by rectangle, a pinch
// sets the width of a frame, a drag on the playback toolbar sets the panel's height; playback stops
// when its output goes away. Owned by its timeline, which outlives it; its recognisers and
// delayed work hold the timeline weakly. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/ui/timeline/TimelineFrameActions.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class View;
}  // namespace ui
class CollectionViewPro;
class CollectionViewProCell;
class LongPressGestureRecognizer;
class PinchGestureRecognizer;
class TimelineViewController;
class UniversalGestureRecognizerDelegate;

class TimelineTaps final {
public:
    // The rubber band of a multi-selection drag.
    struct MultiSelectionHighlight {
        graphics::Point dragOriginInScrollViewSpace;
        std::shared_ptr<ui::View> view;
    };
    // The delay of a tap that opens a popover, in seconds.
    static constexpr double TAP_DELAY = 0.1;

    explicit TimelineTaps(TimelineViewController& screen) : mScreen(screen) {}
    ~TimelineTaps();
    TimelineTaps(const TimelineTaps&) = delete;
    TimelineTaps& operator=(const TimelineTaps&) = delete;

    // The recognisers: the height drag and its reset tap on the playback toolbar's host, the pinch
    // over the panel, the rubber band over the rows; and the audio route's observer.
    void install(ui::View& root, ui::View& heightDragHost, CollectionViewPro& rows);

    // Makes the frame of the layer current.
    void select(const GUID& layerId, int64_t frame);
    void tapCell(CollectionViewPro& rows, CollectionViewProCell& cell);
    void tapScrollView(CollectionViewPro& rows, graphics::Point location);
    void addToSecondarySelection(const GUID& id);
    void removeDrawingFromSecondarySelection(const GUID& id);
    // Runs the action after the tap delay unless a rubber band is being drawn then.
    void performAfterTapDelay(std::function<void()> action);

    // The rubber band's recogniser: its taps, whether the next drag draws a band, and whether it
    // is on when the preference does not turn it on. After a refresh it follows the preference.
    void configureMultiselectionRecognizer(int64_t numberOfTapsRequired, bool nextDragCreatesMultiselection,
                                           bool enabled);
    void startMultiselection();
    void refreshMultiselectionRecognizer();
    void didDragForMultiSelection(LongPressGestureRecognizer& rec);
    [[nodiscard]] const std::optional<MultiSelectionHighlight>& multiselectionHighlight() const { return mHighlight; }
    void setMultiselectionHighlight(std::optional<MultiSelectionHighlight> highlight) { mHighlight = std::move(highlight); }

    void didPinchTimeline(PinchGestureRecognizer& rec);
    [[nodiscard]] std::shared_ptr<PinchGestureRecognizer> pinchRecognizer() const { return mPinchRec; }
    [[nodiscard]] bool isChangingTimelineZoom() const { return mIsChangingZoom; }
    // A pinch under way that began at the frame width; none: no pinch.
    void setPinchZoom(std::optional<double> frameWidthAtStart) {
        mIsChangingZoom = frameWidthAtStart.has_value();
        if (frameWidthAtStart) mFrameWidthAtStartOfPinch = *frameWidthAtStart;
    }
    // The frame width the cells' thumbnail grids were made at: the pinch's start while zooming.
    [[nodiscard]] double thumbnailFrameWidth() const;

    // The open output device went away: playback stops when it was on headphones.
    void handleAudioRouteChange(bool headphonesOrBluetoothRemoved);

    // What the last tap opened after its delay (the keyframe rows' popovers are their own), kept
    // for inspection.
    [[nodiscard]] const std::optional<TimelinePopoverRequest>& lastPopoverRequest() const { return mLastPopoverRequest; }
    void clearLastPopoverRequest() { mLastPopoverRequest.reset(); }

private:
    void requestPopoverAfterDelay(const TimelinePopoverRequest& request, std::weak_ptr<ui::View> source);
    void handleHeightDrag(LongPressGestureRecognizer& rec);
    void showResetHeightPopover(graphics::Point location);

    TimelineViewController& mScreen;
    std::shared_ptr<PinchGestureRecognizer> mPinchRec;
    std::weak_ptr<LongPressGestureRecognizer> mMultiselectionRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mSimultaneous;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mHeightDragDelegate;
    std::optional<MultiSelectionHighlight> mHighlight;
    bool mNextDragCreatesMultiselection = false;
    bool mIsChangingZoom = false;
    double mFrameWidthAtStartOfPinch = 0;
    std::optional<TimelinePopoverRequest> mLastPopoverRequest;
    std::optional<uint64_t> mRouteObserver;
};

}  // namespace pemlark
